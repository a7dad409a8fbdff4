# Runs kairo2 with a pseudo-terminal as its standard input and controlling terminal. The lines
# of session.in are typed ahead without echo: commands and the answers to requests share the
# terminal's input queue, so they are read in the order given. The terminal's screen (the
# request prompts) goes to standard output; kairo2's own output goes to out.txt and err.txt.
import os
import pty
import select
import sys
import termios

pid, fd = pty.fork()
if pid == 0:
    os.dup2(os.open("out.txt", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 1)
    os.dup2(os.open("err.txt", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 2)
    os.execvp("kairo2", ["kairo2"])
with open("session.in", "rb") as f:
    typed = f.read()
attrs = termios.tcgetattr(fd)
attrs[3] &= ~termios.ECHO
termios.tcsetattr(fd, termios.TCSANOW, attrs)
os.write(fd, typed + b"\x04")  # typed ahead, then the end of input
screen = b""
while True:
    ready, _, _ = select.select([fd], [], [], 20)
    if not ready:
        screen += b"<no output for 20 s>\n"
        os.kill(pid, 9)
        break
    try:
        data = os.read(fd, 1024)
    except OSError:
        break
    if not data:
        break
    screen += data
_, status = os.waitpid(pid, 0)
sys.stdout.write(screen.replace(b"\r\n", b"\n").decode())
sys.stdout.write("\n== exit %d\n" % os.waitstatus_to_exitcode(status))
