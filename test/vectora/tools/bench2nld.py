#!/usr/bin/env python3
"""Converts an ISCAS .bench circuit into an NLD netlist over the suite's PCD cell library.

  bench2nld.py circuit.bench circuit.nld [circuit.map]

Every signal is renamed to a legal vectora word ("N" and the bench name, other characters
made "_"), every gate becomes one instance named after its output ("g" and the signal), and
every signal one def-net of its driver, its loads and its output pins. Gates wider than the
library's eight inputs become a tree of cells; XOR and XNOR wider than two a chain of two-input
cells. A signal that drives nothing and is no output gets no net. The map file lists
"bench-name nld-name" per signal and per module pin.
"""
import re
import sys

CELLS = {  # type -> (cell prefix, output pin) for 2..8 inputs
    "AND": ("and--", "out"),
    "NAND": ("nand--", "nout"),
    "OR": ("or--", "out"),
    "NOR": ("nor--", "nout"),
}
INNER = {"AND": "AND", "NAND": "AND", "OR": "OR", "NOR": "OR"}
MAX_INPUTS = 8
RESERVED = {"VDD", "VSS", "m_clock", "s_clock", "b_clock", "p_reset"}


class Converter:
    def __init__(self):
        self.names = {}
        self.used = set()
        self.instances = []  # (cell, instance, [input signals], output signal, output pin)

    def legal(self, bench_name, prefix="N"):
        if bench_name in self.names:
            return self.names[bench_name]
        base = prefix + re.sub(r"[^A-Za-z0-9_\-]", "_", bench_name)
        if base in RESERVED or base.startswith("scan_") or base.startswith("t_adrs_"):
            base = "x" + base
        name, k = base[:250], 1
        while name in self.used:
            k += 1
            name = "%s_%d" % (base[:240], k)
        self.used.add(name)
        self.names[bench_name] = name
        return name

    def gate(self, kind, out, ins):
        n = len(ins)
        if kind in ("NOT",):
            self.instances.append(("inv-", out, ins, "nout"))
        elif kind in ("BUF", "BUFF") or (kind in ("AND", "OR") and n == 1):
            self.instances.append(("ninv-", out, ins, "out"))
        elif kind in ("NAND", "NOR") and n == 1:
            self.instances.append(("inv-", out, ins, "nout"))
        elif kind in CELLS:
            ins = list(ins)
            step = 0
            while len(ins) > MAX_INPUTS:
                step += 1
                part, ins = ins[:MAX_INPUTS], ins[MAX_INPUTS:]
                inner = "%s_t%d" % (out, step)
                prefix, pin = CELLS[INNER[kind]]
                self.instances.append((prefix + str(len(part)), inner, part, pin))
                ins.insert(0, inner)
            prefix, pin = CELLS[kind]
            self.instances.append((prefix + str(len(ins)), out, ins, pin))
        elif kind in ("XOR", "XNOR"):
            if n < 2:
                raise ValueError("%s %s needs two inputs" % (kind, out))
            acc = ins[0]
            for k, nxt in enumerate(ins[1:], 1):
                last = k == n - 1
                target = out if last else "%s_t%d" % (out, k)
                cell = "enor--2" if last and kind == "XNOR" else "eor--2"
                self.instances.append((cell, target, [acc, nxt], "nout" if cell == "enor--2" else "out"))
                acc = target
        else:
            raise ValueError("gate type %s of %s is not converted" % (kind, out))


def convert(text, module):
    conv = Converter()
    inputs, outputs, gates = [], [], []
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        m = re.fullmatch(r"(INPUT|OUTPUT)\s*\(\s*([^)\s]+)\s*\)", line, re.I)
        if m:
            (inputs if m.group(1).upper() == "INPUT" else outputs).append(m.group(2))
            continue
        m = re.fullmatch(r"([^=\s]+)\s*=\s*([A-Za-z]+)\s*\(([^)]*)\)", line)
        if not m:
            raise ValueError("line %d: cannot read '%s'" % (number, raw))
        ins = [x.strip() for x in m.group(3).split(",") if x.strip()]
        gates.append((m.group(1), m.group(2).upper(), ins))
    for out, kind, ins in gates:
        conv.gate(kind, out, ins)

    for s in inputs:
        conv.legal(s)
    for out, _, ins in gates:
        conv.legal(out)
    driven = set(inputs) | {out for _, out, _, _ in conv.instances}
    for _, out, ins, _ in conv.instances:
        conv.legal(out)
        for s in ins:
            if s not in driven:
                raise ValueError("signal %s has no driver" % s)

    # Module pins: one per INPUT, one per OUTPUT occurrence (a second name when needed).
    pins = []  # (pin name, type, signal)
    pin_names = set()
    for s in inputs:
        name = conv.legal(s)
        pins.append((name, "input", s))
        pin_names.add(name)
    for s in outputs:
        name = conv.legal(s)
        if name in pin_names:
            base, k = name + "_o", 1
            name = base
            while name in pin_names or name in conv.used:
                k += 1
                name = "%s%d" % (base, k)
            conv.used.add(name)
        pins.append((name, "output", s))
        pin_names.add(name)

    members = {}
    for name, kind, s in pins:
        if kind == "input":
            members.setdefault(s, []).insert(0, name)
    for cell, out, ins, pin in conv.instances:
        inst = "g" + conv.legal(out)
        members.setdefault(out, []).insert(0, "%s.%s" % (inst, pin))
        for k, s in enumerate(ins, 1):
            load_pin = "in" if cell in ("inv-", "ninv-") else "in%d" % k
            members.setdefault(s, []).append("%s.%s" % (inst, load_pin))
    for name, kind, s in pins:
        if kind == "output":
            members.setdefault(s, []).append(name)

    out = ["; %s converted from ISCAS .bench by bench2nld.py" % module, "(def-module %s" % module]
    for name, kind, _ in pins:
        out.append("  (def-pin %s type %s)" % (name, kind))
    by_cell = {}
    for cell, o, _, _ in conv.instances:
        by_cell.setdefault(cell, []).append("g" + conv.legal(o))
    for cell in sorted(by_cell):
        insts = by_cell[cell]
        for i in range(0, len(insts), 8):
            out.append("  (def-comp %s %s)" % (cell, " ".join(insts[i:i + 8])))
    order = [s for s in inputs] + [o for _, o, _, _ in conv.instances]
    seen = set()
    for s in order:
        if s in seen:
            continue
        seen.add(s)
        m = members.get(s, [])
        if len(m) < 2:
            continue
        out.append("  (def-net %s)" % " ".join(m))
    out.append(")")
    mapping = ["%s %s" % (s, conv.legal(s)) for s in sorted(conv.names, key=str)]
    mapping += ["pin %s %s" % (name, s) for name, _, s in pins]
    return "\n".join(out) + "\n", "\n".join(mapping) + "\n"


def main(argv):
    if len(argv) < 3:
        sys.stderr.write("usage: bench2nld.py circuit.bench circuit.nld [circuit.map]\n")
        return 2
    module = re.sub(r"[^A-Za-z0-9_\-]", "_", argv[1].rsplit("/", 1)[-1].rsplit(".", 1)[0])
    if not module or module[0].isdigit():
        module = "c" + module
    try:
        with open(argv[1]) as f:
            nld, mapping = convert(f.read(), module)
    except (OSError, ValueError) as e:
        sys.stderr.write("bench2nld.py: %s\n" % e)
        return 1
    with open(argv[2], "w") as f:
        f.write(nld)
    if len(argv) > 3:
        with open(argv[3], "w") as f:
            f.write(mapping)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
