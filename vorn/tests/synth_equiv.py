#!/usr/bin/env python3
"""Proof that synthesis keeps the design: random designs written as vorn and as Verilog (the
generator of icarus_diff.py) are synthesized by scanwright, translated by cellxlate, written as
BLIF (tests/support/nld2blif.py --latches) and proven sequentially equivalent to the Verilog twin as
Yosys reads it, by ABC (a sequential miter proven by dprove, or cec where no register is
left).

The twin starts every ram word at 0, as the BLIF writer starts a register without an initial
value; registers start at their initial values on both sides. Designs alternate between -hie
(submodules as cells of their own) and -flat.

Usage: synth_equiv.py ROOT [--seed N] [--count N] [--depth N] [--jobs N] [--keep DIR]
                         [--switches="SW ..."] [--pairs DIR]
ROOT is the install root; the switches go to every scanwright run (for example -multi or
-nopost, the optimizer's other post-processing modes, or -nodc). Exit status 0 when every design is proven equal, 1 when one is not
(its files are kept and named), 77 when yosys or berkeley-abc is missing.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from icarus_diff import Design  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TO_BLIF = os.path.join(HERE, "..", "..", "tests", "support", "nld2blif.py")


def twin(design):
    """The Verilog modules of a design, the top one a module with its clock like the others,
    every ram word starting at 0."""
    lines = design.child.verilog_module() if design.child else []
    is_child = design.is_child
    design.is_child = True   # the top's outputs are ports here, not testbench wires
    top = design.verilog_module()
    design.is_child = is_child
    # Every register and ram word of the top is an output as well (obs_<name>), so that the
    # check sees the whole state, as the BLIF writer's --observe does on our side.
    header = top[0][:-2]
    extra = []
    for n, w, _ in design.regs:
        header += ", output [{}:0] obs_{}".format(w - 1, n)
        extra.append("  assign obs_{0} = {0};".format(n))
    for n, length, w, _ in design.rams:
        for a in range(length):
            header += ", output [{}:0] obs_{}_{}".format(w - 1, n, a)
            extra.append("  assign obs_{0}_{1} = {0}[{1}];".format(n, a))
    top = [header + ");"] + top[1:-1] + extra + top[-1:]
    init = []
    for n, length, _, _ in design.rams:
        init.append("  initial for (k_{0} = 0; k_{0} < {1}; k_{0} = k_{0} + 1) {0}[k_{0}] = 0;"
                    .format(n, length))
        init.insert(0, "  integer k_{};".format(n))
    return "\n".join(lines + top[:-1] + init + top[-1:]) + "\n"


def run(cmd, cwd, env=None):
    return subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=600)


def check(root, seed, index, depth, keep, switches=()):
    rng = random.Random(seed * 100003 + index)
    d = Design(rng, index, depth)
    flat = index % 2 == 1
    work = tempfile.mkdtemp(prefix="synth_equiv")
    try:
        with open(os.path.join(work, d.name + ".vorn"), "w") as f:
            f.write(d.vorn())
        with open(os.path.join(work, "twin.v"), "w") as f:
            f.write(twin(d))
        why = prove(root, work, d.name, (["-flat"] if flat else []) + list(switches))
        return fail(d.name, work, keep, why) if why else None
    finally:
        if os.path.isdir(work):
            shutil.rmtree(work)


def check_pair(root, vorn, keep, switches=()):
    """A hand-written design NAME.vorn beside its twin NAME.v (top module NAME, the clock
    "clk", every register and ram word an obs_ output as the generated twins have them),
    proven with -hie and with -flat."""
    name = os.path.splitext(os.path.basename(vorn))[0]
    for flat in (False, True):
        work = tempfile.mkdtemp(prefix="synth_equiv")
        try:
            shutil.copy(vorn, os.path.join(work, name + ".vorn"))
            shutil.copy(os.path.splitext(vorn)[0] + ".v", os.path.join(work, "twin.v"))
            why = prove(root, work, name, (["-flat"] if flat else []) + list(switches))
            if why:
                return fail(name, work, keep, why)
        finally:
            if os.path.isdir(work):
                shutil.rmtree(work)
    return None


def prove(root, work, name, switches):
    """Synthesizes NAME.vorn in WORK and proves it equal to twin.v; the reason when not."""
    env = dict(os.environ, VELQUOR=root)
    com = os.path.join(root, "com")
    for cmd in ([os.path.join(com, "scanwright"), name + ".vorn", name + ".hsl"] + switches,
                [os.path.join(com, "cellxlate"), name + ".hsl", "."]):
        r = run(cmd, work, env)
        if r.returncode != 0:
            return "{} failed:\n{}".format(os.path.basename(cmd[0]), r.stdout[-3000:])
    return equal_to_twin(work, name, ["."], os.path.join(root, "pcd"))


def equal_to_twin(work, name, dirs, lib):
    """Proves the NLD design NAME (its modules in DIRS, relative to WORK, over the cell library
    LIB) equal to WORK/twin.v, registers as latches; the reason when not."""
    steps = [
        [sys.executable, TO_BLIF, "-L", lib, "--latches", "--observe", "-o", "ours.blif", name]
        + dirs,
        # The memory passes one by one: this Yosys crashes in memory_share on some designs.
        ["yosys", "-q", "-p", "read_verilog twin.v; hierarchy -top {}; proc; flatten; "
         "opt_clean; memory_dff; memory_collect; memory_map; opt_clean; techmap; opt -fast; "
         "dffunmap; opt_clean; write_blif twin.blif"
         .format(name)],
    ]
    for cmd in steps:
        r = run(cmd, work)
        if r.returncode != 0:
            return "{} failed:\n{}".format(os.path.basename(cmd[0]), r.stdout[-3000:])
    # Registers that no output sees are dropped on both sides first (Yosys has dropped its
    # own already); what is left is compared sequentially, or combinationally when no
    # register is left.
    for side in ("ours", "twin"):
        r = run(["berkeley-abc", "-c", "read {0}.blif; strash; scleanup; write_blif {0}_c.blif"
                 .format(side)], work)
    latches = sum(open(os.path.join(work, s + "_c.blif")).read().count(".latch")
                  for s in ("ours", "twin"))
    # dsec refuses a pair where one side has no register left: its miter and dprove do not.
    r = run(["berkeley-abc", "-c", "miter ours_c.blif twin_c.blif; dprove" if latches
             else "cec ours_c.blif twin_c.blif"], work)
    if "Networks are equivalent" not in r.stdout:
        return "not proven equal:\n" + r.stdout[-3000:]
    return None


def fail(name, work, keep, why):
    where = work
    if keep:
        where = os.path.join(keep, name)
        shutil.rmtree(where, ignore_errors=True)
        shutil.copytree(work, where)
    return "{}: {} (files in {})".format(name, why, where)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=24)
    ap.add_argument("--depth", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--keep", default=None)
    ap.add_argument("--switches", default="")
    ap.add_argument("--pairs", default=None,
                    help="a folder of hand-written NAME.vorn and NAME.v pairs, proven as well")
    a = ap.parse_args()
    if not shutil.which("yosys") or not shutil.which("berkeley-abc"):
        print("yosys or berkeley-abc is missing")
        return 77
    with ThreadPoolExecutor(a.jobs) as pool:
        results = list(pool.map(lambda i: check(os.path.abspath(a.root), a.seed, i, a.depth,
                                                a.keep, a.switches.split()), range(a.count)))
        pairs = sorted(os.path.join(a.pairs, f) for f in os.listdir(a.pairs)
                       if f.endswith(".vorn")) if a.pairs else []
        results += list(pool.map(lambda v: check_pair(os.path.abspath(a.root), v, a.keep,
                                                      a.switches.split()), pairs))
    failures = [r for r in results if r]
    for r in failures:
        print(r)
    total = a.count + len(pairs)
    print("{} designs, {} proven equal".format(total, total - len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
