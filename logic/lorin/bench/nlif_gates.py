#!/usr/bin/env python3
"""Writes a lorin NLIF netlist as BLIF with .gate lines of the genlib that bench-map.sh writes,
so that ABC measures lorin's mapped netlist with the same library and timing model as its own.

  nlif_gates.py NLIF > BLIF
"""
import sys


def pins(word):
    if word in ("INV1",):
        return ["a"]
    if word in ("XOR2", "XNR2"):
        return ["a", "b"]
    for family in ("NAND", "NOR"):
        if word.startswith(family) and word[len(family):].isdigit():
            return [chr(ord("a") + i) for i in range(int(word[len(family):]))]
    shape = word[3:]
    names = []
    for k, digit in enumerate(shape):
        letter = chr(ord("a") + k)
        n = int(digit)
        names += [letter] if n == 1 else [letter + str(i + 1) for i in range(n)]
    return names


def main():
    lines = [l.strip() for l in open(sys.argv[1]) if l.strip()]
    module, ins, outs, out_signals, cells = "top", [], [], [], []
    section = None
    for line in lines:
        words = line.split()
        if words[0] == ".network":
            module = words[1] if len(words) > 1 else module
        elif words[0] == ".input_names":
            ins = words[1:]
        elif words[0] == ".output_names":
            outs = words[1:]
        elif words[0] == ".outputs":
            section = "outputs"
        elif words[0] == ".gates":
            section = "gates"
        elif words[0] == ".end":
            break
        elif words[0].startswith("."):
            section = None
        elif section == "outputs":
            out_signals.append(words[1])
        elif section == "gates":
            cells.append(words)
    n = len(ins)
    net = {str(i + 1): ins[i] for i in range(n)}
    for c in cells:
        net[c[0]] = "n" + c[0]
    extra = []
    for name, s in zip(outs, out_signals):
        if s in ("Const0", "Const1"):
            extra.append(".gate %s O=%s" % ("ZERO" if s == "Const0" else "ONE", name))
        elif s not in net or int(s) <= n or net[s] in outs:
            extra.append(".gate BUF a=%s O=%s" % (net[s], name))
        else:
            net[s] = name
    print(".model %s" % module)
    print(".inputs " + " ".join(ins))
    print(".outputs " + " ".join(outs))
    for c in cells:
        word = {"XOR2": "XOR", "XNR2": "XNR"}.get(c[1], c[1])
        args = " ".join("%s=%s" % (p, net[s]) for p, s in zip(pins(c[1]), c[2:]))
        print(".gate %s %s O=%s" % (word, args, net[c[0]]))
    for e in extra:
        print(e)
    print(".end")


main()
