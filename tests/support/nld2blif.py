#!/usr/bin/env python3
"""Writes an NLD design as one flat BLIF model, so that an independent checker (ABC's cec) can
compare the logic functions of two netlists.

  nld2blif.py [-L LIBDIR]... [-s SEP] [-o OUT] [-c] [--latches [--observe]] TOP DIR...

TOP is the top module's name; it and every module it instantiates are looked up as
DIR/NAME.pcd, then DIR/NAME.nld in the DIRs in order, then as LIBDIR/NAME.pcd in the cell
libraries. An NLD module is flattened into its parent; a PCD cell is a leaf whose output pins
follow its (def-function [^]PIN EXPR) forms. The BLIF goes to OUT (default: standard output);
errors go to standard error with status 2. With -c it writes, in place of the BLIF, one line
"CLASS COUNT" per cell class of the flattened design, sorted by class.

What the BLIF holds:
- Primary inputs: the top module's input, clock and undefined pins, and its global pins other
  than VDD (constant 1) and VSS (constant 0); a global pin of a submodule joins the top's
  signal of the same name. A top pin VDD or VSS of type input or without a type is the
  constant too, as the netlist programs drive supply nets from it. Primary outputs: the top's output and tristate pins; a bidirect pin
  is an input under its name and an output under NAME.drive.
- Expressions: a pin, ^ (not), and, or, eor, buffer, not, true and false. Any other operator
  (a register, a pad) is cut: the operation becomes a pseudo-input named after the instance
  path (PATH when the cell has one such operation, else PATH.OPERATOR), and each operand a
  pseudo-output PATH.PIN (PATH.K for an operand that is no plain pin). So both netlists of a
  comparison cut their registers at the same names, whatever happened around them.
- Instance paths are the names of the module instances leading to the cell and its own name,
  joined by SEP (default "_").
- A tristate output pin whose function is (OP ENABLE DATA) drives its net when ENABLE is 1.
  The value of a net with such drivers is that of the first enabled driver in the order of
  their paths, and with none enabled that of the first driver's data (so inverting every data
  input of a bus inverts the bus), or the input of a bidirect top pin on the net.
- A cell without def-function forms is a black box: its output pins are pseudo-inputs
  PATH.PIN and its other connected pins pseudo-outputs PATH.PIN.
- Classes named by the primitive cell rule (and--N, nand--N, or--N, nor--N, eor--N, enor--N,
  inv-, ninv-, high-, low-) that no file describes are built from the rule.
- A net that nothing drives reads as 0; an unconnected cell input reads as 0.
Every cut operation and black-box output pin is a pseudo-input whether anything reads it or
not; an operand or black-box input pin is a pseudo-output when it is connected.

With --latches the registers reg-1, regr-1 and regs-1 are not cut but become BLIF latches on
one clock, for a sequential check: the next value is `in` where `clk_enb` is 1 and the
register's own value elsewhere; regr-1 starts at 0, regs-1 at 1 and reg-1 (no initial value)
at 0, so a reference design must start its uninitialized state at 0 as well. The pins
m_clock, s_clock and p_reset are no inputs then (a cell reading one reads 0, the reset held
inactive); the latches take the one clock, the input "clk". With --observe as well the
registers of the top module are outputs too, so that a check sees every register, even one
that no output reads: the register bits NAME-regK as obs_NAME[K] and the ram words'
NAME-WORD-regK as obs_NAME_WORD[K] (the index left out for one bit).
"""
import os
import re
import sys

CLOCK_PINS = ("m_clock", "s_clock", "p_reset")
REGISTERS = {"reg-1": "0", "regr-1": "0", "regs-1": "1"}  # class -> initial value
OBSERVED = re.compile(r"^([A-Za-z]\w*)-(?:(\d+)-)?reg(\d+)$")


class Word(str):
    """A word of the file; `dot` is the place of its first unescaped ".", or -1."""
    dot = -1


CARET = object()


def tokens(text, path):
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c in " \t\r\f\v":
            i += 1
        elif c == ";":
            while i < n and text[i] != "\n":
                i += 1
        elif c in "()":
            yield c, line
            i += 1
        elif c == "^":
            yield CARET, line
            i += 1
        else:
            chars, dot = [], -1
            while i < n and text[i] not in " \t\r\f\v\n();":
                if text[i] == "@":
                    i += 1
                    if i < n:
                        chars.append(text[i])
                        i += 1
                    continue
                if text[i] == "." and dot < 0:
                    dot = len(chars)
                chars.append(text[i])
                i += 1
            w = Word("".join(chars))
            w.dot = dot
            yield w, line


def parse(path):
    """The forms of a file as nested lists of Words and CARET."""
    with open(path, encoding="latin-1") as f:
        text = f.read()
    stack, top = [[]], None
    for tok, line in tokens(text, path):
        if tok == "(":
            stack.append([])
        elif tok == ")":
            if len(stack) == 1:
                fail("%s, line %d: too many )'s" % (path, line))
            form = stack.pop()
            stack[-1].append(form)
        else:
            stack[-1].append(tok)
    if len(stack) != 1:
        fail("%s: unbalanced (" % path)
    for form in stack[0]:
        if isinstance(form, list) and form and form[0] == "def-module" and len(form) > 1:
            return form
    fail("%s: no def-module" % path)


def fail(message):
    sys.stderr.write("nld2blif: %s\n" % message)
    sys.exit(2)


class Module:
    def __init__(self, form, path, leaf):
        self.path, self.leaf = path, leaf
        self.name = form[1]
        self.pins = {}  # name -> (type, note)
        self.pin_order = []
        self.comps = []  # (class, instance name)
        self.nets = []  # lists of (instance or None, pin)
        self.functions = []  # (output pin, inverted, expression)
        for f in form[2:]:
            if not isinstance(f, list) or not f:
                continue
            key = f[0]
            if key == "def-pin" and len(f) > 1:
                typ, note = "undefined", None
                for k in range(2, len(f) - 1):
                    if f[k] == "type":
                        typ = f[k + 1]
                    elif f[k] == "note":
                        note = f[k + 1]
                if f[1] not in self.pins:
                    self.pin_order.append(f[1])
                self.pins[f[1]] = (typ, note)
            elif key == "def-comp" and len(f) > 2:
                for name in f[2:]:
                    self.comps.append((str(f[1]), str(name)))
            elif key == "def-net":
                net = []
                for m in f[1:]:
                    if not isinstance(m, Word):
                        continue
                    if m.dot >= 0:
                        net.append((str(m[:m.dot]), str(m[m.dot + 1:])))
                    else:
                        net.append((None, str(m)))
                self.nets.append(net)
            elif key == "def-function" and len(f) > 2:
                inverted = f[1] is CARET
                rest = f[2:] if inverted else f[1:]
                if len(rest) >= 2:
                    self.functions.append((str(rest[0]), inverted, expression(rest[1:])))


def expression(items):
    """The first expression of items: a pin name, ("not", e), or (operator, operands)."""
    if not items:
        return ("false",)
    head = items[0]
    if head is CARET:
        return ("not", expression(items[1:]))
    if isinstance(head, list):
        if not head:
            return ("false",)
        operands, k = [], 1
        while k < len(head):
            if head[k] is CARET and k + 1 < len(head):
                operands.append(("not", expression(head[k + 1:k + 2])))
                k += 2
            else:
                operands.append(expression(head[k:k + 1]))
                k += 1
        return (str(head[0]),) + tuple(operands)
    return str(head)


INTERPRETED = {"and", "or", "eor", "buffer", "not", "true", "false"}


def primitive(name):
    """A Module for a gate named by the primitive cell rule, or None."""
    fam = {"inv-": (("in",), "not", "nout"), "ninv-": (("in",), "buffer", "out"),
           "high-": ((), "true", "out"), "low-": ((), "false", "nout")}
    if name in fam:
        ins, op, out = fam[name]
        return ins, out, op, False
    for prefix, op, out, inv in (("and--", "and", "out", False), ("nand--", "and", "nout", True),
                                 ("or--", "or", "out", False), ("nor--", "or", "nout", True),
                                 ("eor--", "eor", "out", False), ("enor--", "eor", "nout", True)):
        if name.startswith(prefix) and name[len(prefix):].isdigit():
            return None, out, op, inv
    return None


class Design:
    def __init__(self, dirs, libs, sep, latches=False):
        self.dirs, self.libs, self.sep = dirs, libs, sep
        self.latches = latches
        self.cache = {}
        self.parent = []  # union-find over nets
        self.cells = []  # (path, module or primitive description, class, {pin: net})
        self.inputs = {}  # primary input name -> net
        self.outputs = []  # (name, net)
        self.bidirect = {}  # net -> input name of a bidirect top pin
        self.globals = {}
        self.const = {}

    def new_net(self):
        self.parent.append(len(self.parent))
        return len(self.parent) - 1

    def find(self, x):
        while self.parent[x] != x:
            self.parent[x] = self.parent[self.parent[x]]
            x = self.parent[x]
        return x

    def union(self, a, b):
        a, b = self.find(a), self.find(b)
        if a != b:
            self.parent[b] = a
        return a

    def load(self, name, top=False):
        if name in self.cache:
            return self.cache[name]
        found = None
        for d in self.dirs:
            for ext in ("pcd", "nld"):
                p = os.path.join(d, "%s.%s" % (name, ext))
                if os.path.isfile(p):
                    found = (p, ext == "pcd")
                    break
            if found:
                break
        if not found:
            for d in self.libs:
                p = os.path.join(d, "%s.pcd" % name)
                if os.path.isfile(p):
                    found = (p, True)
                    break
        m = Module(parse(found[0]), found[0], found[1]) if found else None
        self.cache[name] = m
        return m

    def global_net(self, name):
        if name in ("VDD", "VSS"):
            if name not in self.const:
                self.const[name] = self.new_net()
            return self.const[name]
        if name not in self.globals:
            self.globals[name] = self.new_net()
            self.inputs[name] = self.globals[name]
        return self.globals[name]

    def expand(self, m, path, outside, depth=0):
        """Instantiates module m; outside maps its pin names to nets of the parent."""
        if depth > 200:
            fail("%s: modules nested too deeply (a loop?)" % m.name)
        local = {}
        for pin in m.pin_order:
            typ = m.pins[pin][0]
            if typ == "global":
                local[pin] = self.global_net(pin)
            elif pin in outside:
                local[pin] = outside[pin]
            else:
                local[pin] = self.new_net()
        inner = {}  # instance -> {pin: net}
        for net in m.nets:
            x = self.new_net()
            for inst, pin in net:
                if inst is None:
                    if pin not in local:
                        local[pin] = self.new_net()
                    x = self.union(local[pin], x)
                else:
                    conns = inner.setdefault(inst, {})
                    if pin in conns:
                        x = self.union(conns[pin], x)
                    conns[pin] = x
        for cls, inst in m.comps:
            conns = inner.get(inst, {})
            p = path + [inst]
            if self.latches and cls in REGISTERS:
                # A top-level register keeps its instance name, for --observe.
                top = inst if not path else None
                self.cells.append((self.sep.join(p), ("register", REGISTERS[cls], top), cls, conns))
                continue
            sub = self.load(cls)
            if sub is not None and not sub.leaf:
                self.expand(sub, p, conns, depth + 1)
            elif sub is not None:
                self.cells.append((self.sep.join(p), sub, cls, conns))
            elif primitive(cls):
                self.cells.append((self.sep.join(p), primitive(cls), cls, conns))
            else:
                fail("no module or cell file for class %s (instance %s in %s)" % (cls, inst, m.name))
        return local

    def build(self, top):
        m = self.load(top, True)
        if m is None or m.leaf:
            fail("no module file %s.nld" % top)
        pins = {p: self.new_net() for p in m.pin_order}
        for p in m.pin_order:
            typ, note = m.pins[p]
            if typ == "global" or (p in ("VDD", "VSS") and typ in ("undefined", "input")):
                pins[p] = self.global_net(p)
        self.expand(m, [], pins)
        for p in m.pin_order:
            typ, note = m.pins[p]
            base = typ.replace("-connected", "")
            if p in ("VDD", "VSS") and typ in ("undefined", "input"):
                continue
            if self.latches and p in CLOCK_PINS:
                continue
            if base in ("input", "undefined", "clock", "static") or note == "clock":
                self.inputs[p] = pins[p]
            elif base in ("output", "tristate"):
                self.outputs.append((p, pins[p]))
            elif base == "bidirect":
                self.inputs[p] = pins[p]
                self.bidirect[pins[p]] = p
                self.outputs.append((p + ".drive", pins[p]))


class Writer:
    def __init__(self, design):
        self.d = design
        self.lines = []
        taken = set(design.inputs) | {n for n, _ in design.outputs} | {"clk"}
        self.prefix = "w"
        while any(t.startswith(self.prefix) for t in taken):
            self.prefix = "_" + self.prefix
        self.count = 0
        self.pseudo_in, self.pseudo_out = [], []

    def fresh(self):
        self.count += 1
        return "%s%d" % (self.prefix, self.count)

    def names(self, ins, out, rows):
        self.lines.append(".names %s" % " ".join(list(ins) + [out]))
        self.lines.extend(rows)

    def const(self, value):
        s = self.fresh()
        self.names([], s, ["1"] if value else [])
        return s

    def gate(self, op, args):
        s = self.fresh()
        if op == "not":
            self.names(args, s, ["0 1"])
        elif op == "buffer":
            self.names(args, s, ["1 1"])
        elif op == "and":
            if not args:
                return self.const(1)
            self.names(args, s, ["1" * len(args) + " 1"])
        elif op == "or":
            if not args:
                return self.const(0)
            self.names(args, s, ["-" * k + "1" + "-" * (len(args) - k - 1) + " 1"
                                 for k in range(len(args))])
        elif op == "eor":
            if not args:
                return self.const(0)
            acc = args[0]
            for a in args[1:]:
                t = self.fresh()
                self.names([acc, a], t, ["10 1", "01 1"])
                acc = t
            return acc
        elif op == "mux":  # sel, then, else
            self.names(args, s, ["11- 1", "0-1 1"])
        return s


def convert(d, out, observe=False):
    w = Writer(d)
    latches = []  # (q, {pin: net}, initial value) of the registers with --latches
    observed = {}  # obs_ base name -> {bit: q}
    sig = {}  # root net -> signal name
    drivers = {}  # root net -> [(key, kind, payload)]
    readers = set()  # root nets something reads
    bidirect = {d.find(n): p for n, p in d.bidirect.items()}

    for name, net in d.inputs.items():
        sig.setdefault(d.find(net), name)
    for name, net in d.outputs:
        readers.add(d.find(net))

    # What each cell drives and reads.
    cells = []
    for path, body, cls, conns in d.cells:
        conns = {p: d.find(n) for p, n in conns.items()}
        if isinstance(body, tuple) and body[0] == "register":
            for p in conns:
                if p not in ("in", "clk_enb", "out", "nout") + CLOCK_PINS:
                    fail("cell %s has no pin %s (instance %s)" % (cls, p, path))
            q = w.fresh()
            latches.append((q, conns, body[1]))
            for p in ("in", "clk_enb"):
                if p in conns:
                    readers.add(conns[p])
            for p, inv in (("out", False), ("nout", True)):
                if p in conns:
                    drivers.setdefault(conns[p], []).append((path + "." + p, "latch", (q, inv)))
            m = OBSERVED.match(body[2] or "")
            if m:
                base = "obs_" + m.group(1) + ("_" + m.group(2) if m.group(2) else "")
                observed.setdefault(base, {})[int(m.group(3))] = q
            continue
        if isinstance(body, Module):
            functions = body.functions
            types = {p: t for p, (t, _) in body.pins.items()}
            for p in conns:
                if p not in types:
                    fail("cell %s has no pin %s (instance %s)" % (cls, p, path))
            if not functions:  # a black box
                for p, n in conns.items():
                    base = types[p].replace("-connected", "")
                    if base in ("output", "tristate"):
                        drivers.setdefault(n, []).append((path + "." + p, "box", path + "." + p))
                    else:
                        readers.add(n)
                        w.pseudo_out.append((path + "." + p, n))
                continue
        else:
            fixed_ins, outp, op, inv = body
            ins = fixed_ins if fixed_ins is not None else \
                tuple(p for p in sorted(conns) if p != outp)
            functions = [(outp, inv, (op,) + ins)]
            types = {p: "input" for p in ins}
            types[outp] = "output"
            for p in conns:
                if p not in types:
                    fail("cell %s has no pin %s (instance %s)" % (cls, p, path))
        cells.append((path, conns, functions, types))
        for p, n in conns.items():
            if types[p].replace("-connected", "") in ("input", "bidirect"):
                readers.add(n)

    # Cut operations: one name per distinct operation of a cell.
    cut_names = {}
    for path, conns, functions, types in cells:
        ops = []
        for outp, inv, e in functions:
            if types.get(outp, "").startswith("tristate") and isinstance(e, tuple) and \
                    e[0] not in INTERPRETED and len(e) == 3:
                continue
            collect_cuts(e, ops)
        for k, e in enumerate(ops):
            cut_names[(path, e)] = path if len(ops) == 1 else "%s.%s" % (path, e[0])

    def value(path, conns, e):
        """A signal name for expression e of a cell."""
        if isinstance(e, str):
            n = conns.get(e)
            return net_signal(n) if n is not None else w.const(0)
        op = e[0]
        if op == "true":
            return w.const(1)
        if op == "false":
            return w.const(0)
        if op in INTERPRETED:
            return w.gate(op, [value(path, conns, a) for a in e[1:]])
        name = cut_names[(path, e)]
        if name not in used_cuts:
            used_cuts.add(name)
            w.pseudo_in.append(name)
            for k, a in enumerate(e[1:]):
                if isinstance(a, tuple) and a[0] == "not" and isinstance(a[1], str):
                    a = a[1]
                if isinstance(a, str):
                    if a in conns:
                        w.pseudo_out.append(("%s.%s" % (path, a), conns[a]))
                else:
                    operand_outputs.append(("%s.%d" % (name, k + 1), path, conns, a))
        return name

    used_cuts = set()
    operand_outputs = []
    for path, conns, functions, types in cells:
        for outp, inv, e in functions:
            n = conns.get(outp)
            if n is None:
                continue
            tri = types.get(outp, "").startswith("tristate") and isinstance(e, tuple) and \
                e[0] not in INTERPRETED and len(e) == 3
            key = path + "." + outp
            if tri:
                drivers.setdefault(n, []).append((key, "tristate", (path, conns, e[1], e[2], inv)))
            else:
                drivers.setdefault(n, []).append((key, "plain", (path, conns, e, inv)))

    # Every cut operation and black-box output is an input, read or not, so that both netlists
    # of a comparison have the same ones.
    for path, conns, functions, types in cells:
        ops = []
        for outp, inv, e in functions:
            collect_cuts(e, ops)
        for e in ops:
            if (path, e) in cut_names:
                value(path, conns, e)
    for ds in drivers.values():
        for key, kind, payload in ds:
            if kind == "box" and payload not in used_cuts:
                used_cuts.add(payload)
                w.pseudo_in.append(payload)

    resolving = set()

    def net_signal(n):
        n = d.find(n)
        if n in sig:
            return sig[n]
        if n in resolving:
            fail("a combinational loop through %s" % " ".join(x[0] for x in drivers.get(n, [])))
        resolving.add(n)
        s = drive(n)
        resolving.discard(n)
        sig[n] = s
        return s

    def drive(n):
        ds = sorted(drivers.get(n, []), key=lambda x: x[0])
        for name, cn in d.const.items():
            if d.find(cn) == n:
                ds.insert(0, ("", "const", name == "VDD"))
        plain = [x for x in ds if x[1] != "tristate"]
        tri = [x for x in ds if x[1] == "tristate"]
        if len(plain) > 1:
            fail("a net has %d drivers: %s" % (len(plain), " ".join(x[0] for x in plain)))
        if plain and tri:
            fail("a net has tristate and other drivers: %s" % " ".join(x[0] for x in ds))
        if plain:
            key, kind, payload = plain[0]
            if kind == "const":
                return w.const(1 if payload else 0)
            if kind == "latch":
                q, inv = payload
                return w.gate("not", [q]) if inv else q
            if kind == "box":
                if payload not in used_cuts:
                    used_cuts.add(payload)
                    w.pseudo_in.append(payload)
                return payload
            path, conns, e, inv = payload
            s = value(path, conns, e)
            return w.gate("not", [s]) if inv else s
        if not tri:
            return w.const(0)
        datas = []
        for key, kind, (path, conns, en, data, inv) in tri:
            dv = value(path, conns, data)
            datas.append((value(path, conns, en), w.gate("not", [dv]) if inv else dv))
        acc = bidirect.get(n) or datas[0][1]
        for en, dv in reversed(datas):
            acc = w.gate("mux", [en, dv, acc])
        return acc

    outputs = []
    for name, net in d.outputs:
        if name.endswith(".drive") and d.find(net) in bidirect:
            n = d.find(net)
            if n not in drivers:
                continue
            s = drive(n)
        else:
            s = net_signal(net)
        outputs.append((name, s))
    if observe:
        for base, bits in sorted(observed.items()):
            for b, q in sorted(bits.items()):
                outputs.append((base if len(bits) == 1 else "%s[%d]" % (base, b), q))
    k = 0
    while k < len(w.pseudo_out) or operand_outputs or latches:
        while k < len(w.pseudo_out):
            name, n = w.pseudo_out[k]
            if n is not None:
                outputs.append((name, net_signal(n)))
            k += 1
        while operand_outputs:
            name, path, conns, a = operand_outputs.pop(0)
            outputs.append((name, value(path, conns, a)))
        while latches:
            q, conns, init = latches.pop(0)
            pins = [net_signal(conns[p]) if p in conns else w.const(0) for p in ("clk_enb", "in")]
            nxt = w.gate("mux", pins + [q])
            w.lines.append(".latch %s %s re clk %s" % (nxt, q, init))

    # Cuts feeding no net that anything reads stay out.
    lines = w.lines
    head = [".model %s" % "design"]
    ins = (["clk"] if d.latches else []) + [n for n in d.inputs] + w.pseudo_in
    head.append(".inputs %s" % " ".join(ins) if ins else ".inputs")
    seen, outs = set(), []
    for name, s in outputs:
        if name in seen:
            continue
        seen.add(name)
        outs.append(name)
        lines.append(".names %s %s\n1 1" % (s, name))
    head.append(".outputs %s" % " ".join(outs))
    out.write("\n".join(head + lines + [".end"]) + "\n")


def collect_cuts(e, ops):
    if isinstance(e, tuple):
        if e[0] not in INTERPRETED:
            if e not in ops:
                ops.append(e)
        for a in e[1:]:
            collect_cuts(a, ops)


def main(argv):
    libs, sep, out, rest, counts = [], "_", None, [], False
    latches, observe = "--latches" in argv, "--observe" in argv
    argv = [a for a in argv if a not in ("--latches", "--observe")]
    k = 0
    while k < len(argv):
        a = argv[k]
        if a in ("-L", "-s", "-o") and k + 1 < len(argv):
            if a == "-L":
                libs.append(argv[k + 1])
            elif a == "-s":
                sep = argv[k + 1]
            else:
                out = argv[k + 1]
            k += 2
            continue
        if a == "-c":
            counts = True
        else:
            rest.append(a)
        k += 1
    if len(rest) < 2:
        sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
        return 2
    if observe and not latches:
        sys.stderr.write("nld2blif: --observe needs --latches\n")
        return 2
    d = Design(rest[1:], libs, sep, latches)
    d.build(rest[0])
    if counts:
        tally = {}
        for cell in d.cells:
            tally[cell[2]] = tally.get(cell[2], 0) + 1
        text = "".join("%s %d\n" % (c, tally[c]) for c in sorted(tally))
        if out:
            with open(out, "w") as f:
                f.write(text)
        else:
            sys.stdout.write(text)
    elif out:
        with open(out, "w") as f:
            convert(d, f, observe)
    else:
        convert(d, sys.stdout, observe)
    return 0


def run_deep(argv):
    """main on a thread with a large stack: the walks recurse along the design's paths."""
    import threading
    sys.setrecursionlimit(10 ** 7)
    threading.stack_size(1 << 29)
    status = [2]

    def body():
        try:
            status[0] = main(argv)
        except SystemExit as e:
            status[0] = e.code
    t = threading.Thread(target=body)
    t.start()
    t.join()
    return status[0]


if __name__ == "__main__":
    sys.exit(run_deep(sys.argv[1:]))
