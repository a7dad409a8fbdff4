#!/usr/bin/env python3
"""The whole road (demo/flow) on generated designs of N operations; prints the seconds of each
step.

    bench-road.py ROOT [--limit SECONDS] [--stop-after STEP] [--keep] [N ...]
                                                        (default: 1000 10000, limit 300)

ROOT is the install root. A design of N operations: chains of 4-bit operations (+, -, &, |,
^, shifts by a constant, a compare selecting through if/else every tenth) over four inputs and
the registers, each chain of twelve results ending in a register that the next chain starts
from; its kairo2 script sets the inputs and steps four times.
A step's time is the time between the line the road prints before it and its own line (so
cellfit's second line, which reports files of the same run, shows 0). A step that runs
longer than the limit is stopped with the rest of the road, and says so; fpganet and netdraw,
which do not read the test patterns, are then timed by themselves on the road's netlist.
With --stop-after the road ends once STEP (a program name such as vectora) has printed its line.
The road's files (hundreds of megabytes at 10^4) are removed after each size unless --keep.
"""
import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FLOW = os.path.join(HERE, "..", "demo", "flow")
OPS = ["+", "-", "&", "|", "^"]
WIDTH = 4


def operation(j, prev, x, y):
    """The J-th statement writing wire wJ from the chain's last value PREV and sources X, Y;
    with the number of operations it holds."""
    w = "w%d" % j
    if j % 10 == 9:
        return "if %s < %s then %s := %s; else %s := %s; end" % (prev, x, w, x, w, prev), 1
    if j % 10 == 7:
        return "%s := (%s << 1) %s %s;" % (w, prev, OPS[j % 5], x), 2
    return "%s := (%s %s %s) %s %s;" % (w, prev, OPS[j % 5], x, OPS[(j + 2) % 5], y), 2


def design(n):
    """The vorn text of a design named road of about N operations: chains of twelve statements,
    each chain ending in a register that the next chain starts from."""
    body, wires, regs = [], [], []
    srcs = ["a", "b", "c", "d"]
    start, done = "a", 0
    while done < n:
        prev = start
        for _ in range(12):
            j = len(wires)
            text, ops = operation(j, prev, srcs[j % 4], srcs[(j + 1) % 4])
            body.append("  " + text)
            wires.append("w%d" % j)
            prev, done = wires[-1], done + ops
            if done >= n:
                break
        r = "r%d" % len(regs)
        regs.append(r)
        body.append("  %s := %s;" % (r, prev))
        srcs[len(regs) % 4] = start = r
    lines = ["module road;", "  input a, b, c, d : %d;" % WIDTH, "  output y : %d;" % WIDTH,
             "  wire %s : %d;" % (", ".join(wires), WIDTH),
             "  reg %s : %d = 0;" % (", ".join(regs), WIDTH)]
    return "\n".join(lines + body + ["  y := %s;" % prev, "end"]) + "\n"


SCRIPT = """vornread road.vorn
install road /
rpt_add c 'step %T: y=%X\\n' y
set a X3
set b X5
set c Xa
set d Xc
hold a
hold b
hold c
hold d
fwd +4
print 'final %X\\n' y
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("sizes", nargs="*", type=int)
    ap.add_argument("--limit", type=float, default=300,
                    help="seconds after which a step is stopped, and the road with it")
    ap.add_argument("--stop-after", metavar="STEP",
                    help="ends the road once this step has printed its line")
    ap.add_argument("--keep", action="store_true", help="keeps the road's files and says where")
    a = ap.parse_intermixed_args()
    root = os.path.abspath(a.root)
    env = dict(os.environ, VELQUOR=root, LC_ALL="C")
    for n in a.sizes or [1000, 10000]:
        work = tempfile.mkdtemp(prefix="bench-road")
        src = os.path.join(work, "road")
        os.makedirs(src)
        open(os.path.join(src, "road.vorn"), "w").write(design(n))
        open(os.path.join(src, "road.k2"), "w").write(SCRIPT)
        print("== %d operations" % n)
        t0 = last = time.time()
        p = subprocess.Popen(["sh", FLOW, src, os.path.join(work, "out")], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             start_new_session=True)
        # Read unbuffered, so that a line is timed when it arrives, not when more data follows.
        fd, pending, stopped = p.stdout.fileno(), b"", False
        while True:
            ready, _, _ = select.select([fd], [], [], max(0.0, a.limit - (time.time() - last)))
            if not ready:
                os.killpg(p.pid, signal.SIGTERM)
                print("%-11s %8.2f s   the next step ran over the limit and was stopped, with the road"
                      % ("(stopped)", time.time() - last))
                stopped = True
                break
            data = os.read(fd, 65536)
            if not data:
                break
            now = time.time()
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                text = line.decode(errors="replace")
                step = text.split()[0] if text.split() else ""
                print("%-11s %8.2f s   %s" % (step, now - last, text[12:][:100]))
                last = now
                if step == a.stop_after:
                    os.killpg(p.pid, signal.SIGTERM)
                    stopped = True
            sys.stdout.flush()
            if stopped:
                break
        p.wait()
        kept = "; its files are in %s" % work if a.keep else ""
        if stopped and a.stop_after:
            print("%-11s %8.2f s   the road was ended after %s%s"
                  % ("total", time.time() - t0, a.stop_after, kept))
        else:
            status = "stopped" if stopped else "ended with status %d" % p.returncode
            print("%-11s %8.2f s   the road %s%s" % ("total", time.time() - t0, status, kept))
            out = os.path.join(work, "out")
            if stopped and os.path.isfile(os.path.join(out, "pf", "road.nld")):
                after_the_road(root, out, env, a.limit)
        sys.stdout.flush()
        if not a.keep:
            shutil.rmtree(work, ignore_errors=True)


def after_the_road(root, out, env, limit):
    """Times the steps after the test patterns that do not read them, on the road's netlist."""
    lib = os.path.join(root, "pcd")
    com = os.path.join(root, "com")
    for step, cmd in (("fpganet", [os.path.join(com, "fpganet"), "-o", "road.xnf", "-x",
                                   "road.xrf", "pf/road.nld", "pf", lib]),
                      ("netdraw", [os.path.join(com, "netdraw"), "-s", "A3", "-o", "road.ps",
                                   "road", "pf", lib])):
        t0 = time.time()
        try:
            r = subprocess.run(cmd, cwd=out, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=limit)
            what = "status %d, run by itself on the road's netlist" % r.returncode
        except subprocess.TimeoutExpired:
            what = "stopped at the limit"
        print("%-11s %8.2f s   %s" % (step, time.time() - t0, what))


if __name__ == "__main__":
    main()
