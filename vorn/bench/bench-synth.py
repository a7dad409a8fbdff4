#!/usr/bin/env python3
"""Synthesis benchmark: generated designs of N operations (16-bit adds, subtractions, bitwise
operations, comparisons selecting through if/else, shifts by a constant, into registers every
so often) synthesized by scanwright with default switches (-mem given as BENCH_MEM); prints per design the time, the
cells of the netlist and its depth in gates, beside Yosys's `synth` on the Verilog twin (cells
and time).

    bench-synth.py ROOT [N | FILE.vorn ...]        (default: 100 1000 10000)

A FILE.vorn is a design of its own, measured beside its Verilog twin FILE.v (its top module
the file's name). Ours: all cells, the gates among them, the gates as two-input gates (an
inverter one, a gate of n inputs n - 1), the depth in gates (over the acyclic part, "loop"
beside it where the gates hold a combinational loop); Yosys: `synth` mapped by its ABC
step to AND, OR, exclusive-OR and NOT gates, its cells (flip-flops counted), its gates (the
cells but the flip-flops, each a two-input gate or an inverter) and its longest path.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

OPS = ["+", "-", "&", "|", "^"]
MEM = ["-mem", os.environ["BENCH_MEM"]] if os.environ.get("BENCH_MEM") else []


def design(n):
    """Statements of two operations each (so that 10^4 operations fit the token area of the
    largest memory model), every tenth a compare selecting through if/else."""
    vorn = ["module bench;", "  input a, b, c, d : 16;", "  output y : 16;"]
    ver = ["module bench(input clk, input [15:0] a, b, c, d, output [15:0] y);"]
    decl_v, body_v, body, regs, wires = [], [], [], [], []
    prev, srcs = "a", ["a", "b", "c", "d"]
    k = j = 0
    while k < n:
        w = "w%d" % j
        src, src2 = srcs[j % 4], srcs[(j + 1) % 4]
        if j % 10 == 9 or k + 1 == n:
            body.append("  if %s < %s then %s := %s; else %s := %s; end" % (prev, src, w, src, w, prev))
            body_v.append("  assign %s = (%s < %s) ? %s : %s;" % (w, prev, src, src, prev))
            k += 1
        elif j % 10 == 7:
            op = OPS[j % len(OPS)]
            body.append("  %s := (%s << 3) %s %s;" % (w, prev, op, src))
            body_v.append("  assign %s = (%s << 3) %s %s;" % (w, prev, op, src))
            k += 2
        else:
            op, op2 = OPS[j % len(OPS)], OPS[(j + 2) % len(OPS)]
            body.append("  %s := (%s %s %s) %s %s;" % (w, prev, op, src, op2, src2))
            body_v.append("  assign %s = (%s %s %s) %s %s;" % (w, prev, op, src, op2, src2))
            k += 2
        wires.append(w)
        decl_v.append("  wire [15:0] %s;" % w)
        if j % 12 == 11:
            r = "r%d" % j
            regs.append(r)
            body.append("  %s := %s;" % (r, w))
            body_v.append("  always @(posedge clk) %s <= %s;" % (r, w))
            srcs[j % 4] = r
        prev = w
        j += 1
    vorn += ["  wire %s : 16;" % ", ".join(wires)]
    if regs:
        vorn.append("  reg %s : 16 = 0;" % ", ".join(regs))
        decl_v += ["  reg [15:0] %s = 0;" % r for r in regs]
    vorn += body + ["  y := %s;" % prev, "end"]
    ver += decl_v + body_v + ["  assign y = %s;" % prev, "endmodule"]
    return "\n".join(vorn) + "\n", "\n".join(ver) + "\n"


def depth(hsl):
    """Gates on the longest path from a pin or register to a pin or register, and whether the
    gates hold a loop; a loop is cut where a path would come back to a gate it passed, so the
    depth is that of the acyclic part."""
    drive = {}
    for m in re.finditer(r"^  ([a-z]+-+\d*): g-\d+\(([^)]*)\);", hsl, re.M):
        nets = [x.strip() for x in m.group(2).split(",")]
        drive[nets[-1]] = nets[:-1]
    memo, open_, loop = {}, set(), False
    for net in drive:
        stack = [(net, False)]
        while stack:
            x, done = stack.pop()
            if done:
                open_.discard(x)
                memo[x] = 1 + max([memo.get(i, 0) for i in drive[x]] or [0])
                continue
            if x in memo or x not in drive:
                continue
            if x in open_:
                loop = True
                continue
            open_.add(x)
            stack.append((x, True))
            stack += [(i, False) for i in drive[x] if i not in memo]
    return max(memo.values() or [0]), loop


def two_input(hsl):
    """The gates as two-input gates: an inverter one, a gate of n inputs n - 1."""
    n = 0
    for m in re.finditer(r"^  (inv-|eor--2|and--(\d+)|or--(\d+)): g-", hsl, re.M):
        width = m.group(2) or m.group(3)
        n += int(width) - 1 if width else 1
    return n


def yosys(work, top):
    """Cells, two-input gates (its cells but the flip-flops), depth and time of Yosys's synth
    on the twin, mapped to simple gates."""
    if not shutil.which("yosys"):
        return "-", "-", "-", "-"
    t0 = time.time()
    y = subprocess.run(["yosys", "-p", "read_verilog %s.v; synth -top %s; abc -g AND,OR,XOR; "
                        "stat; ltp -noff" % (top, top)],
                       cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    t = "%.2f" % (time.time() - t0)
    m = re.findall(r"Number of cells:\s+(\d+)", y.stdout)
    d = re.findall(r"Longest topological path in \S+ \(length=(\d+)\)", y.stdout)
    stat = y.stdout[y.stdout.rfind("Number of cells:"):]
    gates = sum(int(k) for k in re.findall(r"^\s+\$_(?:AND|OR|XOR|NOT)_\s+(\d+)", stat, re.M))
    return (m[-1] if m else "?"), gates, (d[-1] if d else "?"), t


def main():
    root = os.path.abspath(sys.argv[1])
    sizes = sys.argv[2:] or ["100", "1000", "10000"]
    env = dict(os.environ, VELQUOR=root)
    print("%-10s %9s %7s %7s %7s %6s %12s %7s %7s %8s" % (
        "design", "time (s)", "cells", "gates", "2-in", "depth", "yosys cells", "2-in", "depth",
        "time"))
    for n in sizes:
        work = tempfile.mkdtemp(prefix="bench-synth")
        if n.endswith(".vorn"):
            top = os.path.basename(n)[:-5]
            shutil.copy(n, os.path.join(work, top + ".vorn"))
            shutil.copy(n[:-5] + ".v", os.path.join(work, top + ".v"))
            label = top
        else:
            top, label = "bench", n
            v, ver = design(int(n))
            open(os.path.join(work, "bench.vorn"), "w").write(v)
            open(os.path.join(work, "bench.v"), "w").write(ver)
        t0 = time.time()
        r = subprocess.run([os.path.join(root, "com", "scanwright"), top + ".vorn", top + ".hsl"] +
                           MEM, cwd=work, env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
        t = time.time() - t0
        if r.returncode != 0:
            print("%-10s failed: %s" % (label, r.stdout[-500:].replace("\n", " | ")))
            shutil.rmtree(work)
            continue
        hsl = open(os.path.join(work, top + ".hsl")).read()
        cells = len(re.findall(r"^  [a-z_0-9]+-+\d*: ", hsl, re.M))
        gates = len(re.findall(r"^  [a-z]+-+\d*: g-", hsl, re.M))
        ycells, ygates, ydepth, yt = yosys(work, top)
        d, loop = depth(hsl)
        print("%-10s %9.2f %7d %7d %7d %6s %12s %7s %7s %8s" % (
            label, t, cells, gates, two_input(hsl), "%d%s" % (d, " loop" if loop else ""),
            ycells, ygates, ydepth, yt))
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
