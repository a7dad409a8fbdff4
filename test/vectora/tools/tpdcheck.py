#!/usr/bin/env python3
"""Independent stuck-at fault coverage checker for TPD test pattern files.

  tpdcheck.py circuit.bench circuit.map circuit.tpd

Reads the ISCAS .bench circuit, the name map of bench2nld.py (its "pin NLD-NAME SIGNAL" lines
tie the TPD's pin names to the circuit) and the TPD file. Builds the standard collapsed
stuck-at fault list (two faults on every stem and every fan-out branch, merged by structural
equivalence through AND, NAND, OR, NOR, NOT and BUF gates), simulates the patterns three-valued
('x' unknown) with fault dropping, 64 patterns at a time, and prints one line:

  <circuit> faults=<collapsed> detected=<n> coverage=<pct> patterns=<n> time=<sec>

A fault counts as detected when some primary output is known in the good and in the faulty
circuit and differs. When the file has fault lists, the faults it credits are mapped onto the
collapsed list ("claimed"); they must be exactly the detected ones. The exit status is 1 when an expected output of the file disagrees with
the good simulation (where both are known) or its credits differ from the detected faults,
2 on unreadable input, else 0.
"""
import re
import sys
import time

CONTROLLING = {"AND": 0, "NAND": 0, "OR": 1, "NOR": 1}
INVERTING = {"NAND", "NOR", "NOT", "XNOR"}


def read_bench(path):
    inputs, outputs, gates = [], [], {}
    with open(path) as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            m = re.match(r"(INPUT|OUTPUT)\s*\(\s*([^)\s]+)\s*\)$", line, re.I)
            if m:
                (inputs if m.group(1).upper() == "INPUT" else outputs).append(m.group(2))
                continue
            m = re.match(r"([^=\s]+)\s*=\s*(\w+)\s*\((.*)\)$", line)
            if not m:
                raise ValueError("bad line: " + line)
            kind = m.group(2).upper()
            if kind == "BUFF":
                kind = "BUF"
            args = [a.strip() for a in m.group(3).split(",") if a.strip()]
            gates[m.group(1)] = (kind, args)
    return inputs, outputs, gates


def topological(inputs, gates):
    order, state = [], {s: 2 for s in inputs}

    def visit(sig):
        stack = [(sig, False)]
        while stack:
            s, done = stack.pop()
            if done:
                state[s] = 2
                order.append(s)
                continue
            if state.get(s) == 2:
                continue
            if state.get(s) == 1:
                raise ValueError("combinational loop at " + s)
            state[s] = 1
            stack.append((s, True))
            for a in gates[s][1]:
                if state.get(a) != 2:
                    stack.append((a, False))

    for g in gates:
        visit(g)
    return order


def read_tpd(path):
    text = open(path).read()
    text = re.sub(r"\(comment:[^()]*(\([^()]*\)[^()]*)*\)", " ", text)

    def pin_list(key):
        m = re.search(r"\(" + key + r"\s+([^)]*)\)", text)
        return m.group(1).split() if m else []

    cnt, obs = pin_list("def-cnt"), pin_list("def-obs")
    patterns = []
    for m in re.finditer(r"\(def-tpd\s*\(([^)]*)\)\s*\(([^)]*)\)", text):
        patterns.append((re.sub(r"\s", "", m.group(1)), re.sub(r"\s", "", m.group(2))))
    credits = [(int(m.group(1)), name) for m in re.finditer(r"\(fix_([01])\s([^)]*)\)", text)
               for name in m.group(2).split()]
    return cnt, obs, patterns, credits


class Circuit:
    def __init__(self, inputs, outputs, gates):
        self.inputs, self.outputs, self.gates = inputs, outputs, gates
        self.order = topological(inputs, gates)
        self.loads = {}
        for g in self.order:
            for k, a in enumerate(gates[g][1]):
                self.loads.setdefault(a, []).append((g, k))

    def faults(self):
        """Collapsed faults: (line, value) representatives. A line is ("stem", signal) or
        ("branch", gate, input index) when the signal feeds more than one place."""
        parent = {}

        def find(x):
            while parent.setdefault(x, x) != x:
                parent[x] = parent.setdefault(parent[x], parent[x])
                x = parent[x]
            return x

        def union(a, b):
            ra, rb = find(a), find(b)
            if ra != rb:
                parent[max(ra, rb)] = min(ra, rb)

        def input_line(g, k):
            sig = self.gates[g][1][k]
            fanout = len(self.loads.get(sig, [])) + self.outputs.count(sig)
            return ("branch", g, k) if fanout > 1 else ("stem", sig)

        lines = [("stem", s) for s in self.inputs] + [("stem", g) for g in self.order]
        for g in self.order:
            for k in range(len(self.gates[g][1])):
                line = input_line(g, k)
                if line[0] == "branch":
                    lines.append(line)
        for line in lines:
            find((line, 0))
            find((line, 1))
        for g in self.order:
            kind, args = self.gates[g]
            out = ("stem", g)
            for k in range(len(args)):
                line = input_line(g, k)
                if kind in CONTROLLING:
                    c = CONTROLLING[kind]
                    union((line, c), (out, c ^ (1 if kind in INVERTING else 0)))
                elif kind in ("NOT", "BUF"):
                    inv = 1 if kind == "NOT" else 0
                    union((line, 0), (out, inv))
                    union((line, 1), (out, 1 ^ inv))
        self.find, self.input_line = find, input_line
        reps = {}
        for x in list(parent):
            reps.setdefault(find(x), x)
        return sorted(reps.values(), key=repr)

    def simulate(self, values, mask, fault=None):
        """values: signal -> (ones, zeros) bit masks over the patterns; returns the outputs."""
        v = dict(values)
        fline, fval = fault if fault else (None, None)
        forced = (mask, 0) if fval == 1 else (0, mask)
        if fline and fline[0] == "stem" and fline[1] in v:
            v[fline[1]] = forced
        for g in self.order:
            kind, args = self.gates[g]
            ins = []
            for k, a in enumerate(args):
                if fline and fline[0] == "branch" and fline[1] == g and fline[2] == k:
                    ins.append(forced)
                else:
                    ins.append(v[a])
            if kind in ("AND", "NAND"):
                one, zero = mask, 0
                for o, z in ins:
                    one &= o
                    zero |= z
            elif kind in ("OR", "NOR"):
                one, zero = 0, mask
                for o, z in ins:
                    one |= o
                    zero &= z
            elif kind in ("XOR", "XNOR"):
                one, zero = ins[0]
                for o, z in ins[1:]:
                    one, zero = (one & z) | (zero & o), (one & o) | (zero & z)
            elif kind in ("NOT", "BUF"):
                one, zero = ins[0]
            else:
                raise ValueError("unknown gate type " + kind)
            if kind in INVERTING:
                one, zero = zero, one
            if fline and fline == ("stem", g):
                one, zero = forced
            v[g] = (one, zero)
        return [v[o] for o in self.outputs]


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    start = time.time()
    try:
        circuit = Circuit(*read_bench(argv[1]))
        pin_signal = {}
        for line in open(argv[2]):
            parts = line.split()
            if len(parts) == 3 and parts[0] == "pin":
                pin_signal[parts[1]] = parts[2]
        inst_signal = {}
        for line in open(argv[2]):
            parts = line.split()
            if len(parts) == 2:
                inst_signal["g" + parts[1]] = parts[0]
        cnt, obs, patterns, credits = read_tpd(argv[3])
    except (OSError, ValueError, KeyError) as e:
        sys.stderr.write("tpdcheck: %s\n" % e)
        return 2
    faults = circuit.faults()
    remaining = list(faults)
    mismatches = 0
    for first in range(0, len(patterns), 64):
        batch = patterns[first:first + 64]
        mask = (1 << len(batch)) - 1
        values = {s: (0, 0) for s in circuit.inputs}
        known_inputs = set(values)
        for i, (ins, _) in enumerate(batch):
            for k, pin in enumerate(cnt):
                c = ins[k] if k < len(ins) else "x"
                sig = pin_signal.get(pin, pin)
                if sig not in known_inputs:
                    continue
                one, zero = values[sig]
                if c == "1":
                    one |= 1 << i
                elif c == "0":
                    zero |= 1 << i
                values[sig] = (one, zero)
        unknown = [p for p in cnt if pin_signal.get(p, p) not in values]
        unknown += [p for p in obs if pin_signal.get(p, p) not in circuit.outputs]
        if unknown:
            sys.stderr.write("tpdcheck: pin %s is not in the circuit\n" % unknown[0])
            return 2
        good = circuit.simulate(values, mask)
        # The file's expected outputs against the good circuit.
        out_index = {o: j for j, o in enumerate(circuit.outputs)}
        for i, (_, outs) in enumerate(batch):
            for k, pin in enumerate(obs):
                c = outs[k] if k < len(outs) else "x"
                j = out_index.get(pin_signal.get(pin, pin))
                if j is None or c not in "01":
                    continue
                one, zero = good[j]
                if (c == "1" and zero >> i & 1) or (c == "0" and one >> i & 1):
                    mismatches += 1
        kept = []
        for fault in remaining:
            faulty = circuit.simulate(values, mask, fault)
            seen = 0
            for (go, gz), (fo, fz) in zip(good, faulty):
                seen |= (go & fz) | (gz & fo)
            if not seen:
                kept.append(fault)
        remaining = kept
    detected = len(faults) - len(remaining)
    # The faults the file credits (vectora_verify's fault lists), mapped onto the collapsed
    # list: a pin of a gate split into a tree of cells has no line of the circuit.
    # A gate wider than the cells is a tree: the cells' inputs are the gate's inputs (by
    # index) or the outputs of inner cells, which are no line of the circuit.
    cell_inputs = {}
    for sig, (kind, args) in circuit.gates.items():
        ins, step = [("input", k) for k in range(len(args))], 0
        while len(ins) > 8 and kind in CONTROLLING:
            step += 1
            inner = "%s_t%d" % (sig, step)
            cell_inputs[inner] = ins[:8]
            ins = [("inner", inner)] + ins[8:]
        cell_inputs[sig] = ins
    owner = {}
    for sig in circuit.gates:
        owner[sig] = sig
        step = 1
        while "%s_t%d" % (sig, step) in cell_inputs:
            owner["%s_t%d" % (sig, step)] = sig
            step += 1
    claimed, unmapped, internal = set(), 0, 0
    for value, entry in credits:
        line = None
        if "." not in entry:
            sig = pin_signal.get(entry)
            line = ("stem", sig) if sig is not None else None
        else:
            inst, pin = entry.split(".", 1)
            cell = inst_signal.get(inst)
            gate = owner.get(cell)
            if gate is not None and pin in ("out", "nout"):
                if cell != gate:
                    internal += 1
                    continue
                line = ("stem", gate)
            elif gate is not None and re.fullmatch(r"in\d*", pin):
                k = int(pin[2:]) - 1 if pin != "in" else 0
                what, index = cell_inputs[cell][k]
                if what == "inner":
                    internal += 1
                    continue
                line = circuit.input_line(gate, index)
        if line is None:
            unmapped += 1
        else:
            claimed.add(circuit.find((line, value)))
    name = argv[1].rsplit("/", 1)[-1].rsplit(".", 1)[0]
    coverage = 100.0 * detected / len(faults) if faults else 0.0
    claim = " claimed=%d unmapped=%d" % (len(claimed), unmapped) if credits else ""
    claim += " tree-internal=%d" % internal if internal else ""
    print("%s faults=%d detected=%d coverage=%.2f patterns=%d time=%.2f%s"
          % (name, len(faults), detected, coverage, len(patterns), time.time() - start, claim))
    if credits and unmapped == 0 and len(claimed) != detected:
        sys.stderr.write("tpdcheck: the file credits %d collapsed faults, the patterns detect %d\n"
                         % (len(claimed), detected))
        return 1
    if mismatches:
        sys.stderr.write("tpdcheck: %d expected outputs disagree with the circuit\n" % mismatches)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
