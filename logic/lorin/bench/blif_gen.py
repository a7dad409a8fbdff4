#!/usr/bin/env python3
"""Writes a random flat BLIF model of about N gates over 31 inputs to standard output.

    blif_gen.py N [seed]

Three levels of .names blocks: the first over two or three inputs, the others over two gates
of the level below, each an AND, OR, NAND or NOR with random literal polarities. Every gate
that nothing reads is an output. Many blocks repeat a function, so the reader's clean-up has
much merging to do.
"""
import random
import sys

n = int(sys.argv[1])
random.seed(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
inputs = ["i%d" % k for k in range(31)]
levels = [inputs]
lines, used = [], set()
depth = 3
for d in range(1, depth + 1):
    current = []
    for k in range(n // depth):
        src = random.sample(levels[d - 1], 2) if d > 1 else random.sample(inputs, random.choice([2, 3]))
        name = "g%d_%d" % (d, k)
        kind = random.choice(["and", "or", "nand", "nor"])
        pol = [random.choice("01") for _ in src]
        if kind in ("and", "nand"):
            rows = ["".join(pol) + (" 1" if kind == "and" else " 0")]
        else:
            rows = []
            for i in range(len(src)):
                r = ["-"] * len(src)
                r[i] = pol[i]
                rows.append("".join(r) + (" 1" if kind == "or" else " 0"))
        lines.append(".names " + " ".join(src) + " " + name)
        lines += rows
        used.update(src)
        current.append(name)
    levels.append(current)
outputs = [s for level in levels[1:] for s in level if s not in used]
print(".model big")
print(".inputs " + " ".join(inputs))
for i in range(0, len(outputs), 20):  # lines stay far below the reader's line limit
    print(".outputs " + " ".join(outputs[i:i + 20]))
print("\n".join(lines))
print(".end")
