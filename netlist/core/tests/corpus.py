#!/usr/bin/env python3
"""Runs every NLD/PCD reader of the suite (cellfit, polarfix, vectora, fpganet, netdraw) over one
corpus of small netlist files, valid and damaged, and checks them against the table of dialects
in netlist/core/dialect.h:

  - on the common subset every program reads the file, over the suite's cell library (its
    register cells included);
  - where the table says the dialects differ, each program does what its column says;
  - every damaged file ends with a message naming the file (and a line where the program's
    message has one), never a crash, a hang or a silent failure.

usage: corpus.py <install root>
"""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 20

COMMON = (
    "(def-module top\n"
    "  (def-pin a type input)\n"
    "  (def-pin b type input)\n"
    "  (def-pin y type output)\n"
    "  (def-comp nand--2 u1)\n"
    "  (def-comp inv- u2)\n"
    "  (def-net a u1.in1)\n"
    "  (def-net b u1.in2)\n"
    "  (def-net u1.nout u2.in)\n"
    "  (def-net u2.nout y))\n"
)

# A register of the suite's library: its clock pins carry a note before their load.
REGISTER = (
    "(def-module top\n"
    "  (def-pin m_clock type input)\n"
    "  (def-pin s_clock type input)\n"
    "  (def-pin p_reset type input)\n"
    "  (def-pin d type input)\n"
    "  (def-pin en type input)\n"
    "  (def-pin q type output)\n"
    "  (def-comp reg-1 r1)\n"
    "  (def-net d r1.in)\n"
    "  (def-net en r1.clk_enb)\n"
    "  (def-net m_clock r1.m_clock)\n"
    "  (def-net s_clock r1.s_clock)\n"
    "  (def-net p_reset r1.p_reset)\n"
    "  (def-net r1.out q))\n"
)

DEEP = 100000
FIFO = object()  # a FIFO in place of the file


def deep_cell():
    return ("(def-module deep-\n (def-pin in type input)\n (def-pin out type output)\n"
            " (def-function out " + "(and " * DEEP + "in" + ")" * DEEP + "))\n")


# Each case: name, files of the design directory (None: a directory, FIFO: a FIFO), and what each program must
# do: "read" (status 0), "refuse" (a message naming the file, non-zero status), or "either" (no
# crash and, when it fails, a message; the dialects differ there and the table says how).
CASES = [
    ("common", {"top.nld": COMMON}, dict(cellfit="read", polarfix="read", vectora="read",
                                         fpganet="read", netdraw="read")),
    ("register", {"top.nld": REGISTER}, dict(cellfit="read", polarfix="read", vectora="read",
                                             fpganet="read", netdraw="read")),
    ("crlf", {"top.nld": COMMON.replace("\n", "\r\n")},
     # Carriage return: a word byte for cellfit, a blank for polarfix, vectora and netdraw, a
     # bad character (reported, skipped) for fpganet.
     dict(cellfit="refuse", polarfix="read", vectora="read", fpganet="read", netdraw="read")),
    ("escape", {"top.nld": COMMON.replace("u2", "u@.2")},
     # "@" escapes only in cellfit's dialect; "." ends a word in polarfix's and vectora's and is
     # a word byte in fpganet's, which cannot start a word with "@" (reported and skipped).
     dict(cellfit="read", polarfix="refuse", vectora="refuse", fpganet="either", netdraw="refuse")),
    ("truncated", {"top.nld": COMMON[:COMMON.index("(def-net b")]},
     # The end of the file closes every open form for netdraw, which draws what it read.
     dict(cellfit="refuse", polarfix="refuse", vectora="refuse", fpganet="refuse", netdraw="read")),
    ("binary", {"top.nld": bytes(random.Random(28).randrange(256) for _ in range(4096))},
     dict(cellfit="refuse", polarfix="refuse", vectora="refuse", fpganet="refuse",
          netdraw="refuse")),
    ("nul", {"top.nld": COMMON.replace("u2", "u\0" + "2")},
     # NUL separates words for netdraw: u2's pins become pins of an unknown u.
     dict(cellfit="either", polarfix="either", vectora="either", fpganet="either",
          netdraw="refuse")),
    ("huge-word", {"top.nld": COMMON.replace("u2", "u" * 1000000)},
     # vectora keeps the first 255 bytes of a word, alike wherever the name stands.
     dict(cellfit="refuse", polarfix="refuse", vectora="read", fpganet="either", netdraw="read")),
    ("deep-nld", {"top.nld": COMMON.replace("(def-net a u1.in1)",
                                            "(def-x " + "(" * DEEP + ")" * DEEP + ")")},
     # Unknown forms are skipped by cellfit and polarfix, errors for vectora and fpganet.
     dict(cellfit="read", polarfix="read", vectora="refuse", fpganet="refuse", netdraw="read")),
    ("deep-pcd", {"top.nld": COMMON.replace("(def-comp inv- u2)", "(def-comp deep- u2)")
                  .replace("u2.in", "u2.in").replace("u2.nout", "u2.out"),
                  "deep-.pcd": deep_cell()},
     # polarfix reads only the pins of a PCD module and skips the rest.
     dict(cellfit="refuse", polarfix="read", vectora="refuse", fpganet="refuse", netdraw="read")),
    ("directory", {"top.nld": None},
     dict(cellfit="refuse", polarfix="refuse", vectora="refuse", fpganet="refuse",
          netdraw="refuse")),
    ("directory-sub", {"top.nld": COMMON.replace("(def-comp inv- u2)",
                                                 "(def-comp inv- u2)\n  (def-comp sub u3)"),
                       "sub.nld": None},
     dict(cellfit="refuse", polarfix="refuse", vectora="refuse", fpganet="refuse",
          netdraw="refuse")),
    ("fifo", {"top.nld": FIFO},
     # Opening a FIFO for reading would wait for a writer: it is refused unopened.
     dict(cellfit="refuse", polarfix="refuse", vectora="refuse", fpganet="refuse",
          netdraw="refuse")),
    ("empty", {"top.nld": ""},
     dict(cellfit="refuse", polarfix="refuse", vectora="refuse", fpganet="refuse",
          netdraw="refuse")),
]

LINE = re.compile(r"line[:=]? ?\d+|\(\d+,\d+\)")


def run(argv, cwd, env, stdin=""):
    try:
        p = subprocess.run(argv, cwd=cwd, env=env, input=stdin.encode(), capture_output=True,
                           timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, ""
    return p.returncode, (p.stdout + p.stderr).decode("latin-1")


def programs(root, lib):
    com = os.path.join(root, "com")
    return {
        "cellfit": lambda d, env: run([os.path.join(com, "cellfit"), "top", ".", lib], d, env,
                                      "bye\n"),
        "polarfix": lambda d, env: run([os.path.join(com, "polarfix"), "top", ".", "-r", lib,
                                        "-w", "out"], d, env),
        "vectora": lambda d, env: run([os.path.join(com, "vectora"), "nldread top.nld"], d,
                                      dict(env, PCD=".;" + lib)),
        "fpganet": lambda d, env: run([os.path.join(com, "fpganet"), "-o", "out/top.xnf",
                                       "top.nld", ".", lib], d, env),
        "netdraw": lambda d, env: run([os.path.join(com, "netdraw"), "-o", "out/top.ps", "top",
                                       ".", lib], d, env),
    }


def main():
    root = os.path.abspath(sys.argv[1])
    lib = os.path.join(root, "pcd")
    env = dict(os.environ, VELQUOR=root, LC_ALL="C", TZ="UTC", SOURCE_DATE_EPOCH="0")
    failures = []
    outcome = {}
    work = tempfile.mkdtemp(prefix="netlist-corpus.")
    try:
        for name, files, expect in CASES:
            for program, call in programs(root, lib).items():
                d = os.path.join(work, name + "-" + program)
                os.makedirs(os.path.join(d, "out"))
                for fname, text in files.items():
                    path = os.path.join(d, fname)
                    if text is None:
                        os.mkdir(path)
                    elif text is FIFO:
                        os.mkfifo(path)
                    else:
                        with open(path, "wb") as f:
                            f.write(text if isinstance(text, bytes) else text.encode("latin-1"))
                status, output = call(d, env)
                want = expect[program]
                where = "%s on %s" % (program, name)
                if status is None:
                    failures.append(where + ": no end within %d s" % TIMEOUT)
                    continue
                if "Sanitizer" in output or "runtime error:" in output:
                    failures.append(where + ": sanitizer report\n" + output[-1500:])
                    continue
                if status < 0 or status >= 128:
                    failures.append(where + ": ended by signal or crash (status %d)" % status)
                    continue
                read = status == 0
                outcome.setdefault(name, {})[program] = "read" if status == 0 else "status %d" % status
                # The file, or the module it holds, is named (netdraw, which passes over a
                # directory in its module search, names the module it could not find).
                named = any(f in output or os.path.splitext(f)[0] + " " in output or
                            "find %s." % os.path.splitext(f)[0] in output for f in files)
                if want == "read" and not read:
                    failures.append(where + ": not read (status %d)\n%s" % (status, output[-600:]))
                elif want == "refuse" and read:
                    failures.append(where + ": read, but the table says it differs")
                elif not read and not named:
                    failures.append(where + ": failed without naming the file\n" + output[-600:])
                elif (not read and name not in ("directory", "directory-sub", "fifo", "empty") and program != "fpganet"
                      and not LINE.search(output)):
                    failures.append(where + ": failed without a line\n" + output[-600:])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    names = list(programs(root, lib))
    print("%-14s" % "case" + "".join("%-12s" % p for p in names))
    for name, by_program in outcome.items():
        print("%-14s" % name + "".join("%-12s" % by_program.get(p, "-") for p in names))
    for f in failures:
        print("FAIL " + f)
    print("%d cases, %d programs, %d failures" % (len(CASES), len(names), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
