#!/usr/bin/env python3
"""Writes a random NLD/PCD design of a shape chosen by the seed, for polarfix's proof campaign
and for comparing two polarfix builds.

  gen-random.py SEED N DIR     writes DIR/top.nld and the module files it uses; prints the shape

Shapes: a chain of gates with inverters between them, a fan-in tree, random mixed cells (gates,
exclusive ORs, registers and scan registers, tristate buses, constants, supply pins), mixed
cells with bidirect top pins, and hierarchies of one to three levels of rewritable submodules
(each used once or several times) over PCD leaf cells, with and without bidirect pins.
"""
import os
import random
import sys

SHAPES = ["chain", "tree", "mixed", "bidirect", "hier1", "hier2", "hier3", "hier-bidirect"]


class Body:
    """One module: pins, instances, and nets built reader by reader."""

    def __init__(self, rng, name):
        self.rng, self.name = rng, name
        self.pins, self.comps, self.readers, self.signals = [], [], {}, []
        self.inverted, self.drivers = {}, {}
        self.count = 0

    def fresh(self, prefix):
        self.count += 1
        return "%s%d" % (prefix, self.count)

    def pin(self, name, text):
        self.pins.append("(def-pin %s %s)" % (name, text))

    def signal(self, member):
        self.readers.setdefault(member, [])
        self.signals.append(member)

    def read(self, sig, member):
        self.readers.setdefault(sig, []).append(member)

    def source(self, member, inv_rate=0.35):
        rng = self.rng
        s = self.signals[max(0, len(self.signals) - 1 - int(rng.expovariate(1 / 30.0)))]
        if rng.random() < inv_rate:
            if s not in self.inverted or rng.random() < 0.3:
                name = self.fresh("i")
                self.comps.append(("inv-", name))
                self.read(s, name + ".in")
                self.inverted[s] = name + ".nout"
                self.signal(self.inverted[s])
            s = self.inverted[s]
        self.read(s, member)

    def gate(self):
        rng = self.rng
        r = rng.random()
        name = self.fresh("c")
        if r < 0.6:
            fam = rng.choice(["and", "nand", "or", "nor"])
            fan = rng.choice([2, 2, 3, 4])
            self.comps.append(("%s--%d" % (fam, fan), name))
            for j in range(fan):
                self.source("%s.in%d" % (name, j + 1))
            self.signal(name + (".out" if fam in ("and", "or") else ".nout"))
        elif r < 0.7:
            fam = rng.choice(["aoi", "oai"])
            shape = rng.choice(["21", "22", "211"])
            self.comps.append(("%s--%s" % (fam, shape), name))
            for t, digit in enumerate(shape):
                for j in range(int(digit)):
                    self.source("%s.%s" % (name, chr(97 + t) + (str(j + 1) if digit != "1" else "")))
            self.signal(name + ".nout")
        elif r < 0.8:
            fam = rng.choice(["eor", "enor"])
            self.comps.append(("%s--2" % fam, name))
            self.source(name + ".in1")
            self.source(name + ".in2")
            self.signal(name + (".out" if fam == "eor" else ".nout"))
        elif r < 0.86:
            if rng.random() < 0.3:  # a scan register, read on any of its outputs
                self.comps.append(("sreg-1", name))
                for pin in ("in", "scan_in", "scan_enb"):
                    self.source(name + "." + pin)
                self.read("ck", name + ".m_clock")
                self.read("ck", name + ".scan_clock")
                self.signal(name + rng.choice([".out", ".nout", ".scan_out"]))
                return
            self.comps.append(("reg-1", name))
            self.source(name + ".in")
            self.read("ck", name + ".m_clock")
            self.signal(name + rng.choice([".out", ".nout"]))
        elif r < 0.9:
            bus = "bus" + name
            self.readers[bus] = []
            for j in range(rng.choice([2, 3])):
                b = "%sb%d" % (name, j)
                self.comps.append(("ts_buf-", b))
                self.source(b + ".in")
                self.source(b + ".nenb")
                self.read(bus, b + ".out")
            self.signals.append(bus)
        elif r < 0.92:
            fam = rng.choice(["high-", "low-"])
            self.comps.append((fam, name))
            self.signal(name + (".out" if fam == "high-" else ".nout"))
        else:
            self.comps.append(("nand--2", name))
            self.source(name + ".in1")
            self.source(name + ".in2")
            self.signal(name + ".nout")

    def text(self):
        out = ["(def-module %s" % self.name]
        out += [" " + p for p in self.pins]
        out += [" (def-comp %s %s)" % c for c in self.comps]
        for sig, members in self.readers.items():
            if not members:
                continue
            driver = [] if sig.startswith("bus") else [sig]
            out.append(" (def-net %s)" % " ".join(driver + members))
        return "\n".join(out) + ")\n"


def chain(rng, n, body):
    body.pin("a", "type input")
    body.pin("y", "type output")
    prev = "a"
    for k in range(n // 2):
        g = "g%d" % k
        fam = rng.choice(["nand--2", "nor--2", "and--2"])
        body.comps.append((fam, g))
        body.read(prev, g + ".in1")
        body.read(prev if rng.random() < 0.7 else "a", g + ".in2")
        out = g + (".out" if fam == "and--2" else ".nout")
        if rng.random() < 0.8:
            i = "i%d" % k
            body.comps.append(("inv-", i))
            body.read(out, i + ".in")
            out = i + ".nout"
        prev = out
    body.read(prev, "y")


def tree(rng, n, body):
    leaves = []
    for k in range(max(2, n // 20)):
        body.pin("p%d" % k, "type input")
        leaves.append("p%d" % k)
    level, made = leaves, 0
    while len(level) > 1 and made < n:
        nxt = []
        for j in range(0, len(level) - 1, 2):
            g = "g%d" % made
            made += 1
            fam = rng.choice(["and--2", "or--2", "nand--2", "nor--2"])
            body.comps.append((fam, g))
            for pin, s in (("in1", level[j]), ("in2", level[j + 1])):
                if rng.random() < 0.4:
                    i = "i%d" % made
                    made += 1
                    body.comps.append(("inv-", i))
                    body.read(s, i + ".in")
                    s = i + ".nout"
                body.read(s, "%s.%s" % (g, pin))
            nxt.append(g + (".out" if fam in ("and--2", "or--2") else ".nout"))
        if len(level) % 2:
            nxt.append(level[-1])
        level = nxt
    body.pin("y", "type output")
    body.read(level[0], "y")


def mixed(rng, n, body, n_in, n_out, bidirect=0, subs=()):
    for k in range(n_in):
        body.pin("in%d" % k, "type input")
        body.signal("in%d" % k)
    body.pin("ck", "type input note clock")
    body.readers["ck"] = []
    if rng.random() < 0.3:  # supply pins, read like any signal
        for supply in ("VDD", "VSS"):
            body.pin(supply, "type global")
            body.signal(supply)
    for k in range(bidirect):
        body.pin("bd%d" % k, "type bidirect")
        body.readers["bd%d" % k] = []
        body.signals.append("bd%d" % k)
    # Every submodule is used at least once, after a few gates; others at random.
    forced = [sub for sub in subs]
    for step in range(n):
        if subs and ((forced and step >= 3) or rng.random() < 0.03):
            sub, sub_in, sub_out = forced.pop(0) if forced and step >= 3 else rng.choice(subs)
            u = body.fresh("u")
            body.comps.append((sub, u))
            for k in range(sub_in):
                body.source("%s.in%d" % (u, k))
            body.read("ck", u + ".ck")
            for k in range(sub_out):
                body.signal("%s.out%d" % (u, k))
            if rng.random() < 0.3:
                body.comps.append(("leaf", u + "l"))
                body.source(u + "l.a")
                body.signal(u + "l.z")
        else:
            body.gate()
    for k in range(bidirect):  # a tristate driver and a few readers on each bidirect pin
        b = body.fresh("t")
        body.comps.append(("ts_buf-", b))
        body.source(b + ".in")
        body.source(b + ".nenb")
        body.read("bd%d" % k, b + ".out")
        for _ in range(2):
            g = body.fresh("r")
            body.comps.append(("nand--2", g))
            body.read("bd%d" % k, g + ".in1")
            body.source(g + ".in2")
            body.signal(g + ".nout")
    for k in range(n_out):
        body.pin("out%d" % k, "type output")
        body.source("out%d" % k)


def write(directory, name, text):
    with open(os.path.join(directory, name), "w") as f:
        f.write(text)


def main():
    seed, n, directory = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    rng = random.Random(seed)
    shape = SHAPES[seed % len(SHAPES)]
    os.makedirs(directory, exist_ok=True)
    write(directory, "leaf.pcd",
          "(def-module leaf\n (def-pin a type input load 1.0)\n (def-pin z type output)\n"
          " area 2 gates 1)\n")
    top = Body(rng, "top")
    if shape == "chain":
        chain(rng, n, top)
    elif shape == "tree":
        tree(rng, n, top)
    elif shape in ("mixed", "bidirect"):
        mixed(rng, n, top, max(2, n // 50), max(2, n // 40), 2 if shape == "bidirect" else 0)
    else:
        levels = {"hier1": 1, "hier2": 2, "hier3": 3, "hier-bidirect": 2}[shape]
        subs = []
        size = max(8, n // (4 * levels))
        for level in range(levels):
            name = "sub%d" % level
            body = Body(rng, name)
            n_in, n_out = rng.randint(2, 5), rng.randint(1, 4)
            bd = 1 if shape == "hier-bidirect" and level == 0 else 0
            mixed(rng, size, body, n_in, n_out, bd, tuple(subs))
            write(directory, name + ".nld", body.text())
            subs.append((name, n_in, n_out))
        mixed(rng, n, top, max(2, n // 50), max(2, n // 40), 0, tuple(subs))
    write(directory, "top.nld", top.text())
    print(shape)


if __name__ == "__main__":
    main()
