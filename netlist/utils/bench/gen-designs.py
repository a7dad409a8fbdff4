#!/usr/bin/env python3
"""Writes large generated designs for the netlist utilities' benchmarks.

  gen-designs.py hsl  N FILE   one HSL cell of N gates (a chain of nand--2 with inverters and a
                               clock net built statement by statement)
  gen-designs.py edif N FILE   one EDIF library with a cell of N inverter instances
  gen-designs.py nld  N DIR    a flat NLD top module of N gates (nand--2 and inv-)
  gen-designs.py mixed N DIR [SEED]
                               a flat NLD top module of N random cells (gates of every family,
                               exclusive ORs, registers, tristate buffers, constants and
                               inverters on random connections), for comparing two builds
"""
import os
import random
import sys


def hsl(n, path):
    with open(path, "w") as f:
        f.write("ident: bench;\nname: big;\next: A, Y, CK, D<%d:0>;\n" % (n // 8))
        f.write("inputs: .A, .CK, .D;\noutputs: .Y;\n")
        f.write("types: nand--2(in1, in2 #inputs, nout #outputs), inv-(in #inputs, nout #outputs);\n")
        f.write("  nand--2: g<0:%d>;\n  inv-: i<0:%d>;\nend-types;\nnet-section;\n" % (n // 2 - 1, n - n // 2 - 1))
        f.write("  = (.A) to( g<0>.in1 );\n")
        for k in range(n // 2):
            if k + 1 < n // 2:
                f.write("  = from( g<%d>.nout ) to( i<%d>.in );\n" % (k, k))
                f.write("  = from( i<%d>.nout ) to( g<%d>.in1 );\n" % (k, k + 1))
            f.write("  = (.CK) to( g<%d>.in2 );\n" % k)
        f.write("  = from( g<%d>.nout ) to( .Y );\nend-section;\nend;\ncend;\n" % (n // 2 - 1))


def edif(n, path):
    with open(path, "w") as f:
        f.write("(edif top (edifVersion 2 0 0) (edifLevel 0) (keywordMap (keywordLevel 0))\n")
        f.write(" (library LIB (edifLevel 0) (technology (numberDefinition))\n")
        f.write("  (cell inv- (cellType GENERIC) (view VIEW (viewType NETLIST) (interface\n")
        f.write("   (port in (direction INPUT)) (port nout (direction OUTPUT)))))\n")
        f.write("  (cell top (cellType GENERIC) (view VIEW (viewType NETLIST) (interface\n")
        f.write("   (port A_0_ (direction INPUT)) (port Y (direction OUTPUT)))\n   (contents\n")
        for k in range(n):
            f.write("    (instance u%d (viewRef VIEW (cellRef inv- (libraryRef LIB))))\n" % k)
        prev = "(portRef A_0_)"
        for k in range(n):
            f.write("    (net N%d (joined %s (portRef in (instanceRef u%d))))\n" % (k, prev, k))
            prev = "(portRef nout (instanceRef u%d))" % k
        f.write("    (net N%d (joined %s (portRef Y)))\n   )))\n )\n" % (n, prev))
        f.write(" (design top (cellRef top (libraryRef LIB))))\n")


def nld(n, directory):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "top.nld"), "w") as f:
        f.write("(def-module top\n (def-pin a type input)\n (def-pin y type output)\n")
        gates = n // 2
        for k in range(gates):
            f.write(" (def-comp nand--2 g%d)\n (def-comp inv- i%d)\n" % (k, k))
        f.write(" (def-net a g0.in1 g0.in2)\n")
        for k in range(gates):
            f.write(" (def-net g%d.nout i%d.in)\n" % (k, k))
            if k + 1 < gates:
                f.write(" (def-net i%d.nout g%d.in1 g%d.in2)\n" % (k, k + 1, k + 1))
        f.write(" (def-net i%d.nout y))\n" % (gates - 1))


def mixed(n, directory, seed=1):
    rng = random.Random(seed)
    os.makedirs(directory, exist_ok=True)
    comps, readers = [], {}  # readers: signal -> members
    signals = []
    n_in = max(2, n // 50)

    def read(sig, member):
        readers.setdefault(sig, []).append(member)

    inverted = {}

    def source(member_of_reader):
        s = signals[max(0, len(signals) - 1 - int(rng.expovariate(1 / 40.0)))]
        if rng.random() < 0.35:
            if s not in inverted or rng.random() < 0.3:
                name = "i%d" % len(comps)
                comps.append(("inv-", name))
                read(s, name + ".in")
                inverted[s] = name + ".nout"
                readers.setdefault(inverted[s], [])
                signals.append(inverted[s])
            s = inverted[s]
        read(s, member_of_reader)

    pins = ["(def-pin p%d type input)" % k for k in range(n_in)]
    pins.append("(def-pin ck type input note clock)")
    signals.extend("p%d" % k for k in range(n_in))
    for s in signals:
        readers[s] = []
    readers["ck"] = []
    clock = "ck"
    if rng.random() < 0.5:
        comps.append(("inv-", "ick"))
        read("ck", "ick.in")
        clock = "ick.nout"
        readers[clock] = []
    k = 0
    while len(comps) < n:
        k += 1
        r = rng.random()
        name = "c%d" % k
        if r < 0.55:
            fam = rng.choice(["and", "nand", "or", "nor"])
            fan = rng.choice([2, 2, 3, 4])
            comps.append(("%s--%d" % (fam, fan), name))
            for j in range(fan):
                source(name + ".in%d" % (j + 1))
            out = name + (".out" if fam in ("and", "or") else ".nout")
        elif r < 0.63:
            fam = rng.choice(["aoi", "oai"])
            comps.append(("%s--21" % fam, name))
            for pin in ("a1", "a2", "b"):
                source(name + "." + pin)
            out = name + ".nout"
        elif r < 0.73:
            fam = rng.choice(["eor", "enor"])
            comps.append(("%s--2" % fam, name))
            source(name + ".in1")
            source(name + ".in2")
            out = name + (".out" if fam == "eor" else ".nout")
        elif r < 0.80:
            comps.append(("reg-1", name))
            source(name + ".in")
            read(clock, name + ".m_clock")
            read(clock, name + ".s_clock")
            out = name + rng.choice([".out", ".nout"])
        elif r < 0.84:
            bus = "bus%d" % k
            for j in range(rng.choice([2, 3])):
                b = "%sb%d" % (name, j)
                comps.append(("ts_buf-", b))
                source(b + ".in")
                source(b + ".nenb")
                readers.setdefault(bus, []).append(b + ".out")
            signals.append(bus)
            continue
        elif r < 0.86:
            fam = rng.choice(["high-", "low-"])
            comps.append((fam, name))
            out = name + (".out" if fam == "high-" else ".nout")
        else:
            fam = rng.choice(["nand", "nor"])
            comps.append(("%s--2" % fam, name))
            source(name + ".in1")
            source(name + ".in2")
            out = name + ".nout"
        readers[out] = []
        signals.append(out)
    n_out = max(2, n // 40)
    for j in range(n_out):
        pins.append("(def-pin y%d type output)" % j)
        source("y%d" % j)
    with open(os.path.join(directory, "top.nld"), "w") as f:
        f.write("(def-module top\n")
        for p in pins:
            f.write(" %s\n" % p)
        for cls, name in comps:
            f.write(" (def-comp %s %s)\n" % (cls, name))
        for sig, members in readers.items():
            if not members and not sig.startswith("bus"):
                continue
            driver = [] if sig.startswith("bus") else [sig]
            f.write(" (def-net %s)\n" % " ".join(driver + members))
        f.write(")\n")


if __name__ == "__main__":
    kind, n, where = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if kind == "mixed":
        mixed(n, where, int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    else:
        {"hsl": hsl, "edif": edif, "nld": nld}[kind](n, where)
