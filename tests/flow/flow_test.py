#!/usr/bin/env python3
"""The whole road on three designs, each hand-over checked by a tool of its own.

  flow_test.py ROOT [--keep DIR] [--seed N]

ROOT is the install root. The designs: the demonstration's acc4 (demo/acc4), the hierarchy
ctr2 (designs/ctr2 beside this script) and one random design of the Icarus Verilog
differential's generator. demo/flow runs each of them; then:
- the synthesized netlist (NLD) is proven equal to the design's Verilog twin, read by Yosys,
  by ABC's sequential check;
- polarfix's netlist is proven equal to the one it read (ABC's cec, registers cut).
Exit status 0 when every check holds, 1 when one does not (its files are kept and named), 77
when yosys or berkeley-abc is missing.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "vorn", "tests"))
from icarus_diff import Design  # noqa: E402
from synth_equiv import equal_to_twin, twin  # noqa: E402

FLOW = os.path.join(SOURCE, "demo", "flow")
NLD_CEC = os.path.join(SOURCE, "tests", "support", "nld-cec.sh")


def random_design(where, seed):
    """A random design's folder: NAME.vorn, NAME.k2 and its twin NAME.v."""
    rng = random.Random("flow:{}".format(seed))
    d = Design(rng, 0, 3)
    folder = os.path.join(where, d.name)
    os.makedirs(folder)
    stimuli = [[rng.getrandbits(w) for _, w in d.inputs] for _ in range(20)]
    for ext, text in (("vorn", d.vorn()), ("k2", d.kairo2_script(stimuli)), ("v", twin(d))):
        with open(os.path.join(folder, d.name + "." + ext), "w") as f:
            f.write(text)
    return folder


def run(cmd, cwd, env):
    return subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=900)


def check(root, folder, work):
    """Runs the road on one design folder into WORK; the reasons it fails, if any."""
    name = os.path.basename(folder)
    env = dict(os.environ, VELQUOR=root, LC_ALL="C", TZ="UTC")
    r = run(["sh", FLOW, folder, work], work, env)
    sys.stdout.write(r.stdout)
    if r.returncode != 0:
        return ["demo/flow stopped with status {}".format(r.returncode)]
    problems = []
    shutil.copy(os.path.join(folder, name + ".v"), os.path.join(work, "twin.v"))
    why = equal_to_twin(work, name, ["nld"], os.path.join(root, "pcd"))
    if why:
        problems.append("the synthesized netlist is not the design: " + why)
    r = run(["sh", NLD_CEC, name, "nld", "pf"], work, env)
    if r.returncode != 0:
        problems.append("polarfix changed the function:\n" + r.stdout)
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("--keep", default=None)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    if not shutil.which("yosys") or not shutil.which("berkeley-abc"):
        print("yosys or berkeley-abc is missing")
        return 77
    root = os.path.abspath(a.root)
    scratch = tempfile.mkdtemp(prefix="flow_test")
    failed = False
    try:
        folders = [os.path.join(SOURCE, "demo", "acc4"), os.path.join(HERE, "designs", "ctr2"),
                   random_design(scratch, a.seed)]
        for folder in folders:
            name = os.path.basename(folder)
            work = os.path.join(scratch, "out-" + name)
            os.makedirs(work)
            print("== " + name)
            problems = check(root, folder, work)
            for p in problems:
                print("{}: {}".format(name, p))
            if problems:
                failed = True
                if a.keep:
                    shutil.copytree(work, os.path.join(a.keep, name), dirs_exist_ok=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("flow: " + ("a check failed" if failed else "every check holds"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
