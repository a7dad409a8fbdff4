#!/usr/bin/env python3
"""Writes a random netlist over the suite's PCD library for benchmarks.

gen-netlist.py <cells> <dir> [flat|levels|hier|classes|fanout]
flat: one top module of <cells> gates, each reading signals of the 200 gates before it, so that
the logic is about <cells>/100 gates deep. levels: the same gates in 50 levels, each reading the
level before it (logic of bounded depth, as between the registers of a real design). fanout:
<cells>/7 inverters that each drive six inverters, one more than they may (for opt: as many
failing load constraints). hier: a top of 100 instances of a block module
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


def module(name, n, inputs, outputs, levels=0):
    lines = ["(def-module %s" % name]
    lines += ["  (def-pin i%d type input)" % k for k in range(inputs)]
    lines += ["  (def-pin o%d type output)" % k for k in range(outputs)]
    nets = {}  # driver net name -> member list
    signals = ["i%d" % k for k in range(inputs)]
    for k in range(inputs):
        nets["i%d" % k] = ["i%d" % k]
    level_of = {}  # signal -> level, for levels
    by_level = [list(signals)]
    for c in range(n):
        cls, ins, o = KINDS[rng.randrange(len(KINDS))]
        lines.append("  (def-comp %s u%d)" % (cls, c))
        lv = 1 + c * levels // n if levels else 0
        if levels and lv >= len(by_level):
            by_level.append([])
        for pin in ins:
            if levels:
                pool = by_level[lv - 1]
                src = pool[rng.randrange(len(pool))]
            else:
                src = signals[rng.randrange(max(0, len(signals) - 200), len(signals))]
            nets[src].append("u%d.%s" % (c, pin))
        sig = "u%d.%s" % (c, o)
        nets[sig] = [sig]
        signals.append(sig)
        if levels:
            by_level[lv].append(sig)
    for k in range(outputs):
        nets[signals[-1 - k]].append("o%d" % k)
    for members in nets.values():
        lines.append("  (def-net %s)" % " ".join(members))
    lines.append(")")
    with open(os.path.join(out, name + ".nld"), "w") as f:
        f.write("\n".join(lines) + "\n")


if shape == "flat":
    module("top", cells, 32, 32)
elif shape == "levels":
    module("top", cells, 32, 32, 50)
elif shape == "fanout":
    drivers = max(1, cells // 7)
    lines = ["(def-module top"] + ["  (def-pin i%d type input)" % k for k in range(32)]
    inputs = [["i%d" % k] for k in range(32)]
    for f in range(drivers):
        inputs[f % 32].append("d%d.in" % f)
        loads = ["l%d_%d" % (f, k) for k in range(6)]
        lines.append("  (def-comp inv- d%d %s)" % (f, " ".join(loads)))
        lines.append("  (def-net d%d.nout %s)" % (f, " ".join(l + ".in" for l in loads)))
    lines += ["  (def-net %s)" % " ".join(m) for m in inputs if len(m) > 1]
    lines.append(")")
    with open(os.path.join(out, "top.nld"), "w") as f:
        f.write("\n".join(lines) + "\n")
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
