#!/usr/bin/env python3
"""An independent check of vectora's test patterns and of vecjoin's scan test sequence.

  tpdcheck.py -L LIBDIR [--seq SEQ] TPD TOP DIR

TOP is the flat NLD module in DIR that the patterns (TPD) were generated for; its cells are
read from DIR and the cell library LIBDIR by the netlist reader of nld2blif.py and simulated
here, two-valued and bit-parallel, by code of its own:
- every pattern applied to the control pins gives the expected value of every observation pin
  that the file does not leave open ('x');
- every fault a pattern is credited with (its fix_0 and fix_1 lists: the pin stuck at 0 or 1)
  changes at least one observation pin under that pattern;
- the number of credited faults equals the detected count of the file's comment.
Registers are cut as vectora cuts them: each output pin of a register (out and nout) is a
control pin of its own, each connected input pin an observation pin. Top inputs that are no
control pins are the fixed nets: clocks and reset at 1, scan and address pins at 0.
With --seq, SEQ is vecjoin's merged sequence for the same TPD file (the built-in clock steps, no
scan chain, no register control): its lists are the TPD's behind the five clock signals, and
each pattern is one row group whose capture step carries the pattern's inputs and outputs.
Exit status 0 when everything holds, 1 with the reasons otherwise.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import nld2blif  # noqa: E402

ONE_NAMES = ("m_clock", "s_clock", "b_clock", "p_reset", "VDD")
ZERO_NAMES = ("scan_clock", "scan_enb", "scan_in", "scan_out", "VSS")


def sexpr(text):
    """The forms of a parenthesised text as nested lists of words."""
    stack, top = [], []
    for tok in re.findall(r"[()]|[^\s()]+", text):
        if tok == "(":
            stack.append(top)
            top = []
        elif tok == ")":
            if not stack:
                raise ValueError("unbalanced ')'")
            done, top = top, stack.pop()
            top.append(done)
        else:
            top.append(tok)
    if stack:
        raise ValueError("unbalanced '('")
    return top


class Tpd:
    """A TPD file: module, control and observation lists, patterns and the detected count."""

    def __init__(self, path):
        forms = sexpr(open(path).read())
        if len(forms) != 1 or not forms[0] or forms[0][0] != "def-module":
            raise ValueError("%s: no def-module form" % path)
        top = forms[0]
        self.module = top[1]
        self.cnt, self.obs, self.patterns, self.detected = [], [], [], None
        for f in top[2:]:
            if not isinstance(f, list) or not f:
                continue
            if f[0] == "def-cnt":
                self.cnt = f[1:]
            elif f[0] == "def-obs":
                self.obs = f[1:]
            elif f[0] == "comment:":
                flat = " ".join(w for w in f[1:] if isinstance(w, str))
                if "detection_ratio=" in flat:
                    for g in f[1:]:
                        if isinstance(g, list) and len(g) == 1 and "/" in g[0]:
                            self.detected = int(g[0].split("/")[0])
            elif f[0] == "def-tpd":
                inp, out = "".join(f[1]), "".join(f[2])
                faults = {"fix_0": [], "fix_1": []}
                for g in f[3:]:
                    faults[g[0]].extend(g[1:])
                if len(inp) != len(self.cnt) or len(out) != len(self.obs):
                    raise ValueError("%s: pattern %d has %d/%d values for %d/%d pins" % (
                        path, len(self.patterns) + 1, len(inp), len(out), len(self.cnt),
                        len(self.obs)))
                self.patterns.append((inp, out, faults["fix_0"], faults["fix_1"]))


class Circuit:
    """The flat netlist as nets and cells; registers cut into control and observation pins."""

    def __init__(self, top, dirs, libs):
        d = nld2blif.Design(dirs, libs, ".")
        d.build(top)
        self.find = d.find
        self.inputs = {p: d.find(n) for p, n in d.inputs.items()}
        self.outputs = {p: d.find(n) for p, n in d.outputs}
        self.consts = {name: d.find(n) for name, n in d.const.items()}
        self.cuts = {}    # "INST.PIN" of a register output -> net
        self.reads = {}   # "INST.PIN" of a connected input -> net
        self.gates = []   # (inst, out pin, net, inverted, expression, input pins)
        for path, cell, cls, conns in d.cells:
            conns = {p: d.find(n) for p, n in conns.items()}
            if isinstance(cell, tuple):  # a primitive gate: (inputs, out, op, inverted)
                ins = sorted((p for p in conns if p != cell[1]), key=pin_order)
                fn = [(cell[1], cell[3], (cell[2],) + tuple(ins))]
            else:
                fn = cell.functions
            outs = {pin for pin, _, _ in fn}
            for pin, net in conns.items():
                if pin not in outs:
                    self.reads[path + "." + pin] = net
            for pin, inverted, e in fn:
                if pin not in conns:
                    continue
                if cut(e):
                    self.cuts[path + "." + pin] = conns[pin]
                else:
                    used = sorted(set(leaves(e)))
                    self.gates.append((path, pin, conns[pin], inverted, e, used))
        self.order()

    def order(self):
        """Sorts the gates so that each comes after the drivers of the nets it reads."""
        driver = {g[2]: k for k, g in enumerate(self.gates)}
        net_of = {}
        for k, g in enumerate(self.gates):
            net_of[k] = [self.reads.get(g[0] + "." + p) for p in g[5]]
        state, out = {}, []
        for start in range(len(self.gates)):
            stack = [(start, 0)]
            while stack:
                k, i = stack.pop()
                if i == 0:
                    if state.get(k):
                        continue
                    state[k] = 1
                nets = net_of[k]
                while i < len(nets):
                    j = driver.get(nets[i])
                    i += 1
                    if j is not None and not state.get(j):
                        stack.append((k, i))
                        stack.append((j, 0))
                        break
                else:
                    state[k] = 2
                    out.append(k)
        self.gates = [self.gates[k] for k in out]

    def simulate(self, given, mask, stuck):
        """Net and pin values, one bit per machine. GIVEN maps nets to values; STUCK maps a pin
        name ("INST.PIN" or a top pin) to its (stuck-at-0 mask, stuck-at-1 mask)."""
        v = dict(given)

        def force(name, x):
            s = stuck.get(name)
            return x if s is None else (x & ~s[0] & mask) | s[1]

        for name, net in self.inputs.items():
            v[net] = force(name, v.get(net, 0))
        for name, net in self.cuts.items():
            v[net] = force(name, v.get(net, 0))
        for inst, pin, net, inverted, e, used in self.gates:
            env = {p: force(inst + "." + p, v.get(self.reads.get(inst + "." + p), 0))
                   for p in used}
            x = evaluate(e, env, mask)
            v[net] = force(inst + "." + pin, (x ^ mask) if inverted else x)
        return v

    def observe(self, v, name, stuck):
        """The value at an observation pin (a top output or a register's input pin)."""
        net = self.outputs.get(name, self.reads.get(name))
        x = v.get(net, 0)
        s = stuck.get(name)
        return x if s is None else (x & ~s[0]) | s[1]


def pin_order(p):
    m = re.match(r"(\D*)(\d*)$", p)
    return (m.group(1), int(m.group(2) or 0))


def cut(e):
    if isinstance(e, str):
        return False
    if e[0] not in nld2blif.INTERPRETED:
        return True
    return any(cut(a) for a in e[1:])


def leaves(e):
    if isinstance(e, str):
        yield e
    else:
        for a in e[1:]:
            yield from leaves(a)


def evaluate(e, env, mask):
    if isinstance(e, str):
        return env[e]
    op, args = e[0], e[1:]
    if op == "true":
        return mask
    if op == "false":
        return 0
    vals = [evaluate(a, env, mask) for a in args]
    if op == "not":
        return vals[0] ^ mask
    if op == "buffer":
        return vals[0]
    acc = vals[0] if vals else 0
    for x in vals[1:]:
        acc = acc & x if op == "and" else acc | x if op == "or" else acc ^ x
    return acc


def check_patterns(tpd, circ):
    """The reasons the patterns or their fault lists do not hold, if any."""
    problems = []
    for name in tpd.cnt:
        if name not in circ.inputs and name not in circ.cuts:
            problems.append("control pin %s is neither a top input nor a register output" % name)
    for name in tpd.obs:
        if name not in circ.outputs and name not in circ.reads:
            problems.append("observation pin %s is neither a top output nor a cell input" % name)
    if problems:
        return problems

    def apply(pattern_of_bit):
        """The control values of machine k taken from pattern pattern_of_bit[k]."""
        mask = (1 << len(pattern_of_bit)) - 1
        given = {}
        for name, net in circ.inputs.items():
            if name in ONE_NAMES:
                given[net] = mask
            elif name in ZERO_NAMES or name.startswith("t_adrs_"):
                given[net] = 0
        for net_name, value in circ.consts.items():
            given[value] = mask if net_name == "VDD" else 0
        for i, name in enumerate(tpd.cnt):
            bits = 0
            for k, p in enumerate(pattern_of_bit):
                if tpd.patterns[p][0][i] == "1":
                    bits |= 1 << k
            given[circ.inputs.get(name, circ.cuts.get(name))] = bits
        return given, mask

    def differs(v, pattern_of_bit, stuck):
        """A mask of the machines whose observed values differ from their expected ones."""
        bad = 0
        for j, name in enumerate(tpd.obs):
            x = circ.observe(v, name, stuck)
            for k, p in enumerate(pattern_of_bit):
                want = tpd.patterns[p][1][j]
                if want in "01" and ((x >> k) & 1) != (want == "1"):
                    bad |= 1 << k
        return bad

    # The fault-free machine, one machine per pattern.
    every = list(range(len(tpd.patterns)))
    given, mask = apply(every)
    v = circ.simulate(given, mask, {})
    bad = differs(v, every, {})
    for k in every:
        if bad >> k & 1:
            problems.append("pattern %d: an observation pin differs from its expected value"
                            % (k + 1))
    # Every credited fault, one machine per fault under its own pattern.
    faults = [(p, pin, kind) for p, pat in enumerate(tpd.patterns)
              for kind, pins in ((0, pat[2]), (1, pat[3])) for pin in pins]
    if faults:
        owners = [p for p, _, _ in faults]
        given, mask = apply(owners)
        stuck = {}
        for k, (_, pin, kind) in enumerate(faults):
            s = stuck.setdefault(pin, [0, 0])
            s[kind] |= 1 << k
        v = circ.simulate(given, mask, stuck)
        bad = differs(v, owners, stuck)
        missed = [f for k, f in enumerate(faults) if not bad >> k & 1]
        for p, pin, kind in missed[:10]:
            problems.append("pattern %d does not detect %s stuck at %d" % (p + 1, pin, kind))
        if len(missed) > 10:
            problems.append("... and %d more faults not detected" % (len(missed) - 10))
    if tpd.detected is not None and tpd.detected != len(faults):
        problems.append("the file credits %d faults but says %d were detected" % (
            len(faults), tpd.detected))
    return problems


def check_sequence(tpd, path):
    """The reasons vecjoin's sequence SEQ is not the TPD's patterns, if any."""
    forms = sexpr(open(path).read())
    if len(forms) != 1 or forms[0][:2] != ["def-module", tpd.module]:
        return ["%s: no def-module %s form" % (path, tpd.module)]
    body = forms[0][2:]
    clocks = ["p_reset", "m_clock", "s_clock", "scan_clock", "scan_enb"]
    heads = [f for f in body if isinstance(f, list) and f and f[0] in ("def-cnt", "def-obs")]
    if len(heads) != 2 or heads[0] != ["def-cnt"] + clocks + tpd.cnt or \
            heads[1] != ["def-obs"] + tpd.obs:
        return ["its def-cnt and def-obs lists are not the TPD's behind the clock signals"]
    rows = [f for f in body if isinstance(f, list) and f and f[0] not in ("def-cnt", "def-obs")]
    if not rows or rows[0][0] != "def-rst":
        return ["it does not start with the power-on reset row"]
    steps = rows[1:]
    if len(steps) != 6 * len(tpd.patterns):
        return ["%d clock steps for %d patterns (6 each expected)" % (len(steps),
                                                                     len(tpd.patterns))]
    values = ["11110", "11110", "10110", "11110", "11010", "11110"]
    zeros, xs = "0" * len(tpd.cnt), "x" * len(tpd.obs)
    for p, (inp, out, _, _) in enumerate(tpd.patterns):
        for s in range(6):
            row = steps[6 * p + s]
            want = ["def-nrm", [str(s + 1)], [values[s] + (inp if s < 4 else zeros)],
                    [out if s == 1 else xs]]
            if row != want:
                return ["pattern %d, clock step %d is %s" % (p + 1, s + 1, row)]
    return []


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-L", dest="libs", action="append", default=[])
    ap.add_argument("--seq")
    ap.add_argument("tpd")
    ap.add_argument("top")
    ap.add_argument("dir")
    a = ap.parse_args()
    try:
        tpd = Tpd(a.tpd)
    except (OSError, ValueError, IndexError, KeyError) as e:
        print("tpdcheck: cannot read %s: %s" % (a.tpd, e))
        return 1
    problems = check_patterns(tpd, Circuit(a.top, [a.dir], a.libs))
    if a.seq:
        problems += ["the scan test sequence: " + p for p in check_sequence(tpd, a.seq)]
    for p in problems:
        print("tpdcheck: " + p)
    if not problems:
        print("tpdcheck: %d patterns and %d credited faults hold" % (
            len(tpd.patterns), sum(len(p[2]) + len(p[3]) for p in tpd.patterns)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
