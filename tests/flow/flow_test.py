#!/usr/bin/env python3
"""The whole road on three designs, each hand-over checked by a tool of its own.

  flow_test.py ROOT [--keep DIR] [--seed N]

ROOT is the install root. The designs: the demonstration's acc4 (demo/acc4), the hierarchy
ctr2 (designs/ctr2 beside this script) and one random design of the Icarus Verilog
differential's generator. demo/flow runs each of them; then:
- the synthesized netlist (NLD) is proven equal to the design's Verilog twin, read by Yosys,
  by ABC's sequential check;
- cellfit's flattened netlist is proven equal to the one it read, and polarfix's to cellfit's
  (ABC's cec, registers cut at their names), and so is the block that lorin optimized to the
  BLIF that cellfit wrote of it;
- the EDIF that netbridge wrote, read back by netimport (whose legal names differ), is proven
  equal to cellfit's netlist by ABC's sequential check;
- vectora's test patterns are simulated again by tpdcheck.py beside this script, with every
  fault they are credited with, and vecjoin's scan test sequence is read back against them.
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
TO_BLIF = os.path.join(SOURCE, "tests", "support", "nld2blif.py")
TPDCHECK = os.path.join(HERE, "tpdcheck.py")


def random_design(where, seed):
    """A random design's folder: NAME.vorn, NAME.k2 and its twin NAME.v."""
    rng = random.Random("flow:{}".format(seed))
    d = Design(rng, 0, 3)
    folder = os.path.join(where, d.name)
    os.makedirs(folder)
    stimuli = [[rng.getrandbits(w) for _, w in d.inputs] for _ in range(20)]
    # The script ends with one print of every watched value: the line both simulators agree on.
    names = [f for f, _, _ in d.watched()]
    script = d.kairo2_script(stimuli) + "print 'final{}\\n' {}\n".format(
        " %B" * len(names), " ".join(names))
    for ext, text in (("vorn", d.vorn()), ("k2", script), ("v", twin(d))):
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
    for before, after, who in (("nld", "cf", "cellfit"), ("cf", "pf", "polarfix")):
        why = combinationally_equal(work, name, before, after, os.path.join(root, "pcd"))
        if why:
            problems.append("{} changed the function: {}".format(who, why))
    why = sequentially_equal(work, name, "cf", "rt", os.path.join(root, "pcd"))
    if why:
        problems.append("the EDIF read back is not cellfit's netlist: " + why)
    block = os.path.join("blk", name + "_subc-1")
    if os.path.exists(os.path.join(work, block + ".blif")):  # else the road found no cluster
        r = run(["berkeley-abc", "-c", "cec {0}.blif {0}-opt.blif".format(block)], work, None)
        if "Networks are equivalent" not in r.stdout:
            problems.append("lorin changed the function of the block:\n" + r.stdout[-2000:])
    if not os.path.exists(os.path.join(work, name + ".tpd")):
        return problems  # the road found nothing to test
    r = run([sys.executable, TPDCHECK, "-L", os.path.join(root, "pcd"), "--seq", name + ".seq",
             name + ".tpd", name, "pf"], work, None)
    sys.stdout.write(r.stdout)
    if r.returncode != 0:
        problems.append("the test patterns or the scan test sequence do not hold")
    return problems


def to_blif(work, name, folder, lib, extra=()):
    r = run([sys.executable, TO_BLIF, "-L", lib] + list(extra) + ["-o", folder + ".blif", name,
                                                                  folder], work, None)
    return None if r.returncode == 0 else "nld2blif failed on {}:\n{}".format(folder,
                                                                          r.stdout[-2000:])


def drop_unread_inputs(path, keep):
    """Takes out of a BLIF's inputs those not in KEEP that nothing reads (cellfit writes a top
    input that nothing reads as an unused pin, which is no input of its BLIF)."""
    lines = open(path).read().replace("\\\n", " ").split("\n")
    read = set()
    for line in lines:
        if line.startswith(".names") or line.startswith(".latch"):
            read.update(line.split()[1:-1] if line.startswith(".names") else line.split()[1:2])
        elif line.startswith(".outputs"):
            read.update(line.split()[1:])
    out = []
    for line in lines:
        if line.startswith(".inputs"):
            line = " ".join([".inputs"] + [i for i in line.split()[1:] if i in keep or i in read])
        out.append(line)
    open(path, "w").write("\n".join(out))


def inputs_of(path):
    text = open(path).read().replace("\\\n", " ")
    return {i for line in text.split("\n") if line.startswith(".inputs") for i in line.split()[1:]}


def combinationally_equal(work, name, a, b, lib):
    """Proves the NLD designs NAME in folders A and B equal, registers cut at their names (ABC's
    cec); the reason when not."""
    for d in (a, b):
        why = to_blif(work, name, d, lib)
        if why:
            return why
    pa, pb = os.path.join(work, a + ".blif"), os.path.join(work, b + ".blif")
    drop_unread_inputs(pa, inputs_of(pb))
    drop_unread_inputs(pb, inputs_of(pa))
    r = run(["berkeley-abc", "-c", "cec {0}.blif {1}.blif".format(a, b)], work, None)
    if "Networks are equivalent" not in r.stdout:
        return "not proven equal:\n" + r.stdout[-2000:]
    return None


def sequentially_equal(work, name, a, b, lib):
    """Proves the NLD designs NAME in folders A and B equal with their registers as latches
    (their names may differ); the reason when not."""
    for d in (a, b):
        why = to_blif(work, name, d, lib, ["--latches"])
        if why:
            return why
    pa, pb = os.path.join(work, a + ".blif"), os.path.join(work, b + ".blif")
    drop_unread_inputs(pa, inputs_of(pb))
    drop_unread_inputs(pb, inputs_of(pa))
    r = run(["berkeley-abc", "-c", "miter {0}.blif {1}.blif; dprove".format(a, b)], work, None)
    # dprove says "UNSATISFIABLE" where the miter is proven constant before its other steps.
    if "Networks are equivalent" not in r.stdout and "UNSATISFIABLE" not in r.stdout:
        return "not proven equal:\n" + r.stdout[-2000:]
    return None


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
