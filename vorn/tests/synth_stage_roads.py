#!/usr/bin/env python3
"""Stages through both don't-care roads: random loop-free designs whose stage states drive wires
that are decoded and read by later wires. Each is synthesized with -dc (the default: the state
decode's unused codes are don't-cares) and with -nodc; both netlists must convert to BLIF (no
combinational loop) and be proven sequentially equal by ABC (a miter and dprove), registers
from their initial values. The random campaign of synth_equiv.py has no stages, so this is
where the don't-care road meets wires built from states.

Usage: synth_stage_roads.py ROOT [--seed N] [--count N] [--jobs N]
Exit status 0 when every design passes, 1 when one does not (named, its files kept), 77 when
berkeley-abc is missing.
"""

import argparse
import os
import random
import shutil
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from synth_equiv import TO_BLIF, run  # noqa: E402


def design(rng, name):
    """A stage of 3 to 7 states, each driving some of the wires x<i>; a<i> is the decode of
    x<i>, and x<i> reads only inputs, the register and lower wires, so nothing loops."""
    widths = [rng.choice([1, 2, 2, 3]) for _ in range(rng.randint(2, 5))]
    lines = ["module {};".format(name), "  input go;", "  input u : 3;", "  output o : 8;",
             "  reg n : 2 = 0;"]
    for i, w in enumerate(widths):
        lines += ["  wire x{} : {};".format(i, w), "  wire a{} : {};".format(i, 1 << w)]

    def bit(i):
        names = [("u", 3), ("n", 2)] + [("x{}".format(j), widths[j]) for j in range(i)] + \
                [("a{}".format(j), 1 << widths[j]) for j in range(i)]
        n, w = rng.choice(names)
        return "{}{}[{}]".format("~" if rng.random() < 0.2 else "", n, rng.randrange(w))

    states = rng.choice([3, 5, 6, 7])
    lines += ["  stage g;", "    task run;"]
    for s in range(states):
        lines.append("    state s{};".format(s))
        for i, w in enumerate(widths):
            if rng.random() < 0.5:
                value = ", ".join(bit(i) for _ in range(w))
                lines.append("      x{} := {};".format(i, "{" + value + "}" if w > 1 else value))
        if rng.random() < 0.3:
            lines.append("      n := n + 1;")
        lines.append("      goto s{};".format((s + 1) % states))
    lines.append("  end")
    decodes = ["  a{0} := decode(x{0});".format(i) for i in range(len(widths))]
    rng.shuffle(decodes)
    lines += decodes
    lines.append("  if go then start g.run; end")
    outs = ["a{}[{}]".format(i, rng.randrange(1 << widths[i]))
            for i in (rng.randrange(len(widths)) for _ in range(8))]
    lines += ["  o := {" + ", ".join(outs) + "};", "end"]
    return "\n".join(lines) + "\n"


def check(root, seed, index):
    name = "st{}".format(index)
    work = tempfile.mkdtemp(prefix="synth_stage")
    env = dict(os.environ, VELQUOR=root)
    com = os.path.join(root, "com")
    text = design(random.Random(seed * 100003 + index), name)
    why = None
    for road, switches in (("dc", []), ("nodc", ["-nodc"])):
        where = os.path.join(work, road)
        os.mkdir(where)
        with open(os.path.join(where, name + ".vorn"), "w") as f:
            f.write(text)
        for cmd in ([os.path.join(com, "scanwright"), name + ".vorn", name + ".hsl"] + switches,
                    [os.path.join(com, "cellxlate"), name + ".hsl", "."],
                    [sys.executable, TO_BLIF, "-L", os.path.join(root, "pcd"), "--latches",
                     "--observe", "-o", os.path.join(work, road + ".blif"), name, road]):
            r = run(cmd, where if cmd[0] != sys.executable else work, env)
            if r.returncode != 0:
                why = "{} ({}) failed:\n{}".format(os.path.basename(cmd[1 if cmd[0] ==
                                                   sys.executable else 0]), road,
                                                   r.stdout[-2000:])
                break
        if why:
            break
    if not why:
        r = run(["berkeley-abc", "-c", "miter dc.blif nodc.blif; dprove"], work)
        if "Networks are equivalent" not in r.stdout:
            why = "not proven equal:\n" + r.stdout[-2000:]
    if why:
        return "{}: {} (files in {})".format(name, why, work)
    shutil.rmtree(work)
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=12)
    ap.add_argument("--jobs", type=int, default=2)
    a = ap.parse_args()
    if not shutil.which("berkeley-abc"):
        print("berkeley-abc is missing")
        return 77
    root = os.path.abspath(a.root)
    with ThreadPoolExecutor(a.jobs) as pool:
        failures = [r for r in pool.map(lambda i: check(root, a.seed, i), range(a.count)) if r]
    for r in failures:
        print(r)
    print("{} designs, {} proven on both roads".format(a.count, a.count - len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
