#!/usr/bin/env python3
"""Steps per second of kairo2 beside Icarus Verilog on one generated 32-bit design.

The design holds N operations, each on its own named wire as users write them (w0 := r3 + a;
w1 := w0 ^ r7; ...), registers loaded from the last wires at every step, and two inputs. Its
Verilog twin gives the same wires and registers a clock edge per step. kairo2 reads the vorn
source (vornread), installs it and runs fwd +M, and the figure is M over the CPU time that
kairo2 itself reports (resource) just before and after the steps. Icarus (iverilog, vvp) runs
twice, with M and with M/5 clock cycles, so that compiling and elaborating drop out of the
difference: (M - M/5) over the difference of CPU times, best of three.

Usage: bench-steps.py ROOT [--sizes 1000,10000,100000] [--seconds S]
ROOT is the install root (it holds com/kairo2). --seconds sets the stepping time aimed at per
run (default 2); the step counts follow from the size (kairo2) and a first run (Icarus).
"""

import argparse
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile

WIDTH = 32
# Mostly carries and parities, so that the values keep changing from step to step.
OPERATORS = ["+", "-", "^", "+", "-", "^", "&", "|"]


def design(n, seed=1):
    """The vorn source and the Verilog module body of a design of n operations."""
    rng = random.Random(seed)
    regs = max(8, n // 16)
    sources = ["a", "b"] + ["r{}".format(i) for i in range(regs)]
    vorn = ["module bench;", "  input a, b : {};".format(WIDTH)]
    vlog = []
    for i in range(regs):
        init = rng.getrandbits(WIDTH)
        vorn.append("  reg r{} : {} = 0x{:08x};".format(i, WIDTH, init))
        vlog.append("  reg [{}:0] r{} = {};".format(WIDTH - 1, i, init))
    vorn.append("  wire {} : {};".format(", ".join("w{}".format(i) for i in range(n)), WIDTH))
    for i in range(n):
        # One operand from a register or an input, one from a recent wire: long chains with
        # fan-out, every wire changing when the registers do.
        x = rng.choice(sources)
        y = "w{}".format(rng.randrange(max(0, i - 64), i)) if i else rng.choice(sources)
        op = OPERATORS[i % len(OPERATORS)]
        vorn.append("  w{} := {} {} {};".format(i, x, op, y))
        vlog.append("  wire [{}:0] w{} = {} {} {};".format(WIDTH - 1, i, x, op, y))
    seq = []
    for i in range(regs):
        w = "w{}".format(n - 1 - (i * 7) % n)
        vorn.append("  r{} := {};".format(i, w))
        seq.append("    r{} <= {};".format(i, w))
    vorn.append("end")
    vlog += ["  always @(posedge clk) begin"] + seq + ["  end"]
    return "\n".join(vorn) + "\n", vlog


def testbench(body):
    return "\n".join(
        ["module tb;", "  reg clk = 0;", "  reg [{}:0] a = 5, b = 9;".format(WIDTH - 1),
         "  integer k, steps;"] + body +
        ["  initial begin",
         "    if (!$value$plusargs(\"steps=%d\", steps)) steps = 1;",
         "    for (k = 0; k < steps; k = k + 1) begin #1 clk = 1; #1 clk = 0; end",
         "    $display(\"%h\", r0);",
         "    $finish;", "  end", "endmodule"]) + "\n"


def cpu_of(argv, cwd, env, stdin=None):
    """CPU seconds (user and system) of one run of argv."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    with open(stdin) if stdin else open(os.devnull) as f:
        r = subprocess.run(argv, cwd=cwd, env=env, stdin=f, capture_output=True, text=True,
                           errors="replace")
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if r.returncode != 0 or "error" in r.stderr.lower():
        sys.exit("{} failed ({}):\n{}{}".format(argv[0], r.returncode, r.stdout[-2000:],
                                                r.stderr[-2000:]))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), r.stdout


def rate(run, steps):
    """Steps per second of stepping alone: runs of steps and steps/5, best of three."""
    few = max(1, steps // 5)
    best = None
    for _ in range(3):
        t_many, _ = run(steps)
        t_few, _ = run(few)
        d = t_many - t_few
        if d > 0 and (best is None or d < best):
            best = d
    return (steps - few) / best if best else float("inf")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root")
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--seconds", type=float, default=2.0)
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    kairo2 = os.path.join(root, "com", "kairo2")
    icarus = shutil.which("iverilog") and shutil.which("vvp")
    tmp = tempfile.mkdtemp(prefix="bench-steps.")
    try:
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        with open(os.path.join(home, "kairo2.rc"), "w") as f:
            f.write("# no start-up commands\n")
        env = dict(os.environ, HOME=home, VELQUOR=root, LC_ALL="C",
                   PATH=os.path.join(root, "com") + os.pathsep + os.environ.get("PATH", ""))
        print("{:>10} {:>16} {:>16} {:>8}".format("operations", "kairo2 steps/s",
                                                  "Icarus steps/s", "ratio"))
        for n in (int(s) for s in args.sizes.split(",")):
            vorn, vlog = design(n)
            # The translator's memory model grows with the design.
            mem = "" if n <= 2000 else " -mem ll" if n <= 20000 else " -mem lll"
            with open(os.path.join(tmp, "bench.vorn"), "w") as f:
                f.write(vorn)

            # One session: the CPU time that kairo2 itself reports before and after the steps,
            # so that reading, translating and installing stay out of the figure.
            script = os.path.join(tmp, "session.k2")

            def kairo2_rate(steps):
                with open(script, "w") as f:
                    f.write("vornread bench.vorn{}\ninstall bench /\nstop +{}\n"
                            "set a B101\nhold a\nset b B1001\nhold b\n"
                            "resource\nfwd +{}\nresource\n".format(mem, steps + 1, steps))
                _, out = cpu_of([kairo2], tmp, env, script)
                spent = [float(line.split("=")[1].split()[0]) for line in out.splitlines()
                         if line.startswith("spent time")]
                return steps / max(spent[1] - spent[0], 1e-9)

            # About 2 * 10^7 operation evaluations a second of stepping; reading a design of
            # 10^5 operations takes minutes, so it is read once.
            k2 = kairo2_rate(max(20, int(args.seconds * 2e7 / n)))
            iv_text = "-"
            ratio = "-"
            if icarus:
                with open(os.path.join(tmp, "tb.v"), "w") as f:
                    f.write(testbench(vlog))
                cpu_of(["iverilog", "-o", "tb.vvp", "tb.v"], tmp, env)
                t1, _ = cpu_of(["vvp", "-n", "tb.vvp", "+steps=1"], tmp, env)
                t2, _ = cpu_of(["vvp", "-n", "tb.vvp", "+steps=21"], tmp, env)
                ivsteps = max(5, int(args.seconds / max((t2 - t1) / 20, 1e-6)))
                iv = rate(lambda m: cpu_of(["vvp", "-n", "tb.vvp", "+steps={}".format(m)],
                                           tmp, env), ivsteps)
                iv_text = "{:.0f}".format(iv)
                ratio = "{:.1f}".format(k2 / iv)
            print("{:>10} {:>16.0f} {:>16} {:>8}".format(n, k2, iv_text, ratio), flush=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
