#!/usr/bin/env python3
"""Writes a random netlist over the suite's PCD library for benchmarks.

gen-netlist.py <cells> <dir> [flat|hier|classes]
flat: one top module of <cells> gates. hier: a top of 100 instances of a block module
(<cells>/100 gates each), so the tree holds <cells> cells in 100 reused submodules. classes: a
top of <cells>/10 distinct modules of ten gates each, one file per module (the start-up's cost in
the number of classes).
"""
import os
import random
import sys

cells = int(sys.argv[1])
out = sys.argv[2]
shape = sys.argv[3] if len(sys.argv) > 3 else "flat"
os.makedirs(out, exist_ok=True)
rng = random.Random(1)
KINDS = [("nand--2", ["in1", "in2"], "nout"), ("nor--2", ["in1", "in2"], "nout"),
         ("inv-", ["in"], "nout"), ("and--3", ["in1", "in2", "in3"], "out")]


def module(name, n, inputs, outputs):
    lines = ["(def-module %s" % name]
    lines += ["  (def-pin i%d type input)" % k for k in range(inputs)]
    lines += ["  (def-pin o%d type output)" % k for k in range(outputs)]
    nets = {}  # driver net name -> member list
    signals = ["i%d" % k for k in range(inputs)]
    for k in range(inputs):
        nets["i%d" % k] = ["i%d" % k]
    for c in range(n):
        cls, ins, o = KINDS[rng.randrange(len(KINDS))]
        lines.append("  (def-comp %s u%d)" % (cls, c))
        for pin in ins:
            src = signals[rng.randrange(max(0, len(signals) - 200), len(signals))]
            nets[src].append("u%d.%s" % (c, pin))
        sig = "u%d.%s" % (c, o)
        nets[sig] = [sig]
        signals.append(sig)
    for k in range(outputs):
        nets[signals[-1 - k]].append("o%d" % k)
    for members in nets.values():
        lines.append("  (def-net %s)" % " ".join(members))
    lines.append(")")
    with open(os.path.join(out, name + ".nld"), "w") as f:
        f.write("\n".join(lines) + "\n")


if shape == "flat":
    module("top", cells, 32, 32)
elif shape == "classes":
    count = max(1, cells // 10)
    for b in range(count):
        module("m%d" % b, 10, 1, 1)
    lines = ["(def-module top", "  (def-pin i0 type input)", "  (def-pin o0 type output)"]
    lines += ["  (def-comp m%d b%d)" % (b, b) for b in range(count)]
    prev = "i0"
    for b in range(count):
        lines.append("  (def-net %s b%d.i0)" % (prev, b))
        prev = "b%d.o0" % b
    lines.append("  (def-net %s o0)" % prev)
    lines.append(")")
    with open(os.path.join(out, "top.nld"), "w") as f:
        f.write("\n".join(lines) + "\n")
else:
    module("block", max(1, cells // 100), 8, 8)
    lines = ["(def-module top"] + ["  (def-pin i%d type input)" % k for k in range(8)]
    lines += ["  (def-pin o%d type output)" % k for k in range(8)]
    lines += ["  (def-comp block b%d)" % b for b in range(100)]
    for k in range(8):
        lines.append("  (def-net i%d b0.i%d)" % (k, k))
    for b in range(99):
        for k in range(8):
            lines.append("  (def-net b%d.o%d b%d.i%d)" % (b, k, b + 1, k))
    for k in range(8):
        lines.append("  (def-net b99.o%d o%d)" % (k, k))
    lines.append(")")
    with open(os.path.join(out, "top.nld"), "w") as f:
        f.write("\n".join(lines) + "\n")
