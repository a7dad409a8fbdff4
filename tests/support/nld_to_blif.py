#!/usr/bin/env python3
"""Writes a synthesized NLD design as one flat BLIF model, for an independent equivalence
check (ABC reads the result).

    nld_to_blif.py DIR TOP OUT.blif [--observe]

DIR holds TOP.nld and the NLD files of the modules it instantiates; the primitive cells of
the suite's naming rule become BLIF logic:

- and--n, or--n, nand--n, nor--n, eor--2, enor--2, inv-, ninv-, high-, low-;
- the registers reg-1, regr-1 and regs-1 become latches on one clock: the next value is `in`
  where `clk_enb` is 1 and the register's own value elsewhere; regr-1 starts at 0, regs-1 at 1
  and reg-1 (no initial value) at 0, so a reference design must start its uninitialized state
  at 0 as well. The clock and reset pins (m_clock, s_clock, p_reset) are left out: the check
  holds the reset inactive and gives the latches one clock, the input `clk`.

Module instances are flattened, their nets named after the instance path. With --observe the
registers of the top module are outputs as well, so that a check sees every register, even one
that no output reads: the register bits <name>-reg<k> as obs_<name>[k] and the ram words'
<name>-<word>-reg<k> as obs_<name>_<word>[k] (the index left out for one bit).
"""
import os
import re
import sys

CLOCK_PINS = {"m_clock", "s_clock", "p_reset"}
REGISTERS = {"reg-1": "0", "regr-1": "0", "regs-1": "1"}


def read_nld(path):
    """(pins [(name, type)], comps [(type, inst)], nets [[member]]) of one module."""
    text = open(path).read()
    pins, comps, nets = [], [], []
    for form in re.findall(r"\((def-\w+)([^()]*)\)", text):
        kind, body = form[0], form[1].split()
        if kind == "def-pin":
            words = body
            ptype = words[words.index("type") + 1] if "type" in words else ""
            pins.append((words[0], ptype))
        elif kind == "def-comp":
            comps += [(body[0], inst) for inst in body[1:]]
        elif kind == "def-net":
            nets.append(body)
    return pins, comps, nets


class Flattener:
    def __init__(self, directory):
        self.directory = directory
        self.lines = []
        self.counter = 0
        self.registers = {}   # top-level register base name -> {bit: net}

    def fresh(self):
        self.counter += 1
        return "_n%d" % self.counter

    def names(self, inputs, output, rows):
        self.lines.append(".names %s %s" % (" ".join(inputs), output))
        self.lines += rows

    def module(self, name, prefix, port_nets):
        """Writes the logic of module `name`; port_nets maps its pins to outer net names (a
        pin missing there gets a net of its own)."""
        pins, comps, nets = read_nld(os.path.join(self.directory, name + ".nld"))
        inputs = {p for p, t in pins if t == "input"}
        net_of = {}
        for members in nets:
            ports = [m for m in members if "." not in m and m in port_nets]
            # A net that holds an input pin is driven from outside: it takes that pin's name,
            # and the output pins on it follow it through buffers.
            ports.sort(key=lambda m: m not in inputs)
            net = port_nets[ports[0]] if ports else prefix + self.fresh()
            for m in ports[1:]:
                if port_nets[m] != net:
                    self.names([net], port_nets[m], ["1 1"])
            for m in members:
                net_of[m] = net
        for ctype, inst in comps:
            pin_net = lambda pin: net_of.get(inst + "." + pin) or prefix + self.fresh()
            self.cell(ctype, inst, prefix, pin_net, net_of)

    def cell(self, ctype, inst, prefix, pin_net, net_of):
        m = re.match(r"^(and|or|nand|nor|eor|enor)--(\d+)$", ctype)
        if m:
            family, n = m.group(1), int(m.group(2))
            out = pin_net("nout" if family in ("nand", "nor", "enor") else "out")
            inputs = [pin_net("in%d" % (k + 1)) for k in range(n)]
            if family in ("and", "nand"):
                rows = ["1" * n + (" 1" if family == "and" else " 0")]
            elif family in ("or", "nor"):
                rows = ["-" * k + "1" + "-" * (n - k - 1) + (" 1" if family == "or" else " 0")
                        for k in range(n)]
            else:
                rows = ["10 1", "01 1"] if family == "eor" else ["00 1", "11 1"]
            self.names(inputs, out, rows)
        elif ctype == "inv-":
            self.names([pin_net("in")], pin_net("nout"), ["0 1"])
        elif ctype == "ninv-":
            self.names([pin_net("in")], pin_net("out"), ["1 1"])
        elif ctype == "high-":
            self.names([], pin_net("out"), ["1"])
        elif ctype == "low-":
            self.names([], pin_net("nout"), [])
        elif ctype in REGISTERS:
            q = pin_net("out")
            m = re.match(r"^([A-Za-z]\w*)-(?:(\d+)-)?reg(\d+)$", inst)
            if prefix == "" and m:
                base = "obs_" + m.group(1) + ("_" + m.group(2) if m.group(2) else "")
                self.registers.setdefault(base, {})[int(m.group(3))] = q
            d = prefix + self.fresh()
            self.names([pin_net("clk_enb"), pin_net("in"), q], d, ["11- 1", "0-1 1"])
            self.lines.append(".latch %s %s re clk %s" % (d, q, REGISTERS[ctype]))
            self.names([q], pin_net("nout"), ["0 1"])
        else:
            # A module of the design: its pins take the nets of this instance.
            sub_pins, _, _ = read_nld(os.path.join(self.directory, ctype + ".nld"))
            ports = {p: pin_net(p) for p, _ in sub_pins if p not in CLOCK_PINS}
            self.module(ctype, prefix + inst + "/", ports)


def main():
    directory, top, out = sys.argv[1:4]
    pins, _, _ = read_nld(os.path.join(directory, top + ".nld"))
    inputs = [p for p, t in pins if t == "input" and p not in CLOCK_PINS]
    outputs = [p for p, t in pins if t == "output"]
    f = Flattener(directory)
    f.module(top, "", {p: p for p, _ in pins if p not in CLOCK_PINS})
    if "--observe" in sys.argv[4:]:
        for base, bits in sorted(f.registers.items()):
            for k, q in sorted(bits.items()):
                name = base if len(bits) == 1 else "%s[%d]" % (base, k)
                f.names([q], name, ["1 1"])
                outputs.append(name)
    with open(out, "w") as w:
        w.write(".model %s\n.inputs clk %s\n.outputs %s\n" % (top, " ".join(inputs), " ".join(outputs)))
        w.write("\n".join(f.lines) + "\n.end\n")


if __name__ == "__main__":
    main()
