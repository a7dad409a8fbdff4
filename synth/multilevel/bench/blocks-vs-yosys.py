#!/usr/bin/env python3
"""The optimizer's no-prime road on generated blocks beside Yosys's `synth` (mapped by its ABC
step to AND, OR, exclusive-OR and NOT gates) on each block's Verilog twin: per block the time,
the size in two-input gates (an inverter one, a gate of n fan-ins n - 1) and the depth, of the
block as generated, of our result and of Yosys's; and, where berkeley-abc is installed, its
equivalence check of our result against the block.

    blocks-vs-yosys.py BUILD [ANDS[/SEED] ...]        (default: 10 100 1000 5000; seed 1)

BLOCK_MODE sets the don't-care mode of the driver (default 2, no prime run; 0 and 1 need the
installed programs, found through VELQUOR).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def yosys(work):
    if not shutil.which("yosys"):
        return "-", "-", "-"
    t0 = time.time()
    y = subprocess.run(["yosys", "-p", "read_verilog block.v; synth -top block; "
                        "abc -g AND,OR,XOR; stat; ltp -noff"],
                       cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    t = "%.2f" % (time.time() - t0)
    cells = re.findall(r"Number of cells:\s+(\d+)", y.stdout)
    depth = re.findall(r"Longest topological path in \S+ \(length=(\d+)\)", y.stdout)
    return (cells[-1] if cells else "?"), (depth[-1] if depth else "?"), t


def cec(work):
    if not shutil.which("berkeley-abc"):
        return "-"
    r = subprocess.run(["berkeley-abc", "-c", "cec block.blif ours.blif"], cwd=work,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return "equal" if "Networks are equivalent" in r.stdout else "DIFFER"


def main():
    build = os.path.abspath(sys.argv[1])
    sizes = sys.argv[2:] or ["10", "100", "1000", "5000"]
    print("%6s %8s %8s %6s %8s %6s %8s %6s %8s %6s" % (
        "ANDs", "time (s)", "block", "depth", "ours", "depth", "yosys", "depth", "time", "proof"))
    for size in sizes:
        ands, _, seed = size.partition("/")
        work = tempfile.mkdtemp(prefix="blocks-vs-yosys")
        r = subprocess.run([os.path.join(build, "bench", "multilevel_blocks"), ands, seed or "1", work,
                            os.environ.get("BLOCK_MODE", "2")],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        m = re.search(r"^([\d.]+) (\d+) (\d+) (\d+) (\d+)$", r.stdout, re.M)
        if r.returncode != 0 or not m:
            print("%6s failed" % size)
            shutil.rmtree(work)
            continue
        ycells, ydepth, yt = yosys(work)
        print("%6s %8s %8s %6s %8s %6s %8s %6s %8s %6s" % ((size,) + m.groups() + (ycells, ydepth, yt, cec(work))))
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
