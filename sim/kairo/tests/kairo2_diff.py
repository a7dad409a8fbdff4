#!/usr/bin/env python3
"""Differential test of kairo against kairo2 on the random synchronous designs of the
translator's Icarus test (vorn/tests/icarus_diff.py).

Both simulators read the same vorn source, install it, fill its rams, and at every cycle set
the inputs, print every traced value and step once. Printing before the step shows both
programs at the same moment, whatever order each gives its reports within a step. The traces
must be equal line for line, unknown bits included. (The one operator on which the two differ,
equality of a known 1 against an unknown bit, does not arise: the generator gives every
register, ram word and input a value.)

Usage: kairo2_diff.py ROOT [--seed N] [--count N] [--cycles N]
Exit status 0 when every trace agrees, 1 on a disagreement (the design's files are kept).
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "vorn", "tests"))
import icarus_diff  # noqa: E402


def session(design, stimuli, step):
    """The script both programs run, with `step` as the command of one step."""
    lines = []
    for line in design.kairo2_script(stimuli).splitlines():
        if line == "abort 300" or line == "install":
            continue
        if line.startswith("rpt_add t "):
            # rpt_add t '<format>' <facilities>: the same text printed before each step.
            printed = "print " + line[len("rpt_add t "):]
            continue
        if line == "fwd +1":
            lines.append(printed)
            line = step
        lines.append(line)
    return "\n".join(lines) + "\n"


def run(root, program, d, script):
    env = dict(os.environ, HOME=os.path.join(d, "home"), VELQUOR=root, LC_ALL="C")
    r = subprocess.run([os.path.join(root, "com", program)], input=script, cwd=d, env=env,
                       capture_output=True, text=True, timeout=120)
    return [l for l in r.stdout.splitlines() if l[:1].isdigit()], r.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=30)
    parser.add_argument("--cycles", type=int, default=8)
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    work = tempfile.mkdtemp(prefix="kairo2-diff.")
    failed = 0
    for index in range(args.count):
        rng = random.Random("{}:{}".format(args.seed, index))
        design = icarus_diff.Design(rng, index, 3)
        stimuli = [[rng.getrandbits(w) for _, w in design.inputs] for _ in range(args.cycles)]
        d = os.path.join(work, design.name)
        os.makedirs(os.path.join(d, "home"), exist_ok=True)
        with open(os.path.join(d, "home", "kairo2.rc"), "w") as f:
            f.write("# no start-up commands\n")
        with open(os.path.join(d, design.name + ".vorn"), "w") as f:
            f.write(design.vorn())
        one, s1 = run(root, "kairo", d, session(design, stimuli, "forward +1"))
        two, s2 = run(root, "kairo2", d, session(design, stimuli, "fwd +1"))
        if one != two or len(one) != args.cycles or s1 != 0:
            failed += 1
            print("DISAGREE {}: kairo {} lines, kairo2 {} lines (files in {})".format(
                design.name, len(one), len(two), d))
            for a, b in zip(one, two):
                if a != b:
                    print("  kairo:  " + a + "\n  kairo2: " + b)
                    break
    print("{} designs, {} cycles each, seed {}: {} agree, {} differ".format(
        args.count, args.cycles, args.seed, args.count - failed, failed))
    if failed == 0:
        subprocess.run(["rm", "-rf", work])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
