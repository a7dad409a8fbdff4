#!/usr/bin/env python3
"""Writes the suite's PCD cell library (one <cell>.pcd per cell) into the directory given.

The cells are the primitive cells of the suite's naming rule, with functions, delays and
constraints that cellfit recognises by function: gates of every listed fan-in, inverter and
buffers, tie cells, registers and scan registers, the tristate buffer, the gate cell and pads.
The script is the library's one description: the build writes the library from it and
installs that. The copy of its output kept beside it (which tests read in place) is checked
against it by a test; run the script on this directory after a change to refresh the copy.
"""
import os
import sys

out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))


def fmt(x):
    s = ("%.3f" % x).rstrip("0").rstrip(".")
    return s if s else "0"


# How fpganet writes each cell into XNF: the class of the XNF symbol, by the start of the cell
# name (the first matching row), the symbol named after the cell. The line is one that only
# fpganet reads (the other readers take it for a comment); it stands last in the cell, so the
# line numbers of the forms are the same for every reader.
XNF_CLASSES = [
    # cell name start  XNF class
    ("",               "PRIMITIVE"),
]


def xnf_class(name):
    return next(cls for start, cls in XNF_CLASSES if name.startswith(start))


def cell(name, pins, functions, delays, constraints, power, area, gates, logic=()):
    # The attributes come before the first form and the def-logic forms before the
    # def-functions: that is the order every reader of the suite accepts (vectora reads a
    # def-logic in place of a function of its own pin and skips the def-function after it; the
    # other readers skip def-logic).
    lines = [";; %s: cell of the velquor PCD library" % name, "(def-module %s" % name,
             "  power %s area %s gates %s" % (fmt(power), fmt(area), fmt(gates))]
    for p in pins:
        lines.append("  (def-pin %s)" % p)
    for f in logic:
        lines.append("  (def-logic %s)" % f)
    for f in functions:
        lines.append("  (def-function %s)" % f)
    for d in delays:
        lines.append("  (def-delay %s)" % d)
    for c in constraints:
        lines.append("  (def-constraint %s)" % c)
    lines.append("  ;!fpganet (def-special xnf-clas %s)" % xnf_class(name))
    lines.append(")")
    with open(os.path.join(out_dir, name + ".pcd"), "w") as f:
        f.write("\n".join(lines) + "\n")


def arcs(inputs, output, inverting, base, k):
    form = "(+ %s (* %s ~%s))" % (fmt(base), fmt(k), output)
    res = []
    for i in inputs:
        if inverting is None:
            res.append("%%%s %%%s %s" % (i, output, form))
        elif inverting:
            res.append("/%s \\%s %s" % (i, output, form))
            res.append("\\%s /%s %s" % (i, output, form))
        else:
            res.append("/%s /%s %s" % (i, output, form))
            res.append("\\%s \\%s %s" % (i, output, form))
    return res


def cap(output, limit, name="cap"):
    return "%s (- %s ~%s) type max" % (name, fmt(limit), output)


def gate(name, inputs, output, function, inverting, size=1.0):
    n = len(inputs)
    pins = ["%s type input load 1" % i for i in inputs] + ["%s type output" % output]
    base = 0.5 + 0.25 * n
    cell(name, pins, [function], arcs(inputs, output, inverting, base, 0.5 / size),
         [cap(output, 4 * size)], size * n / 2.0 + 0.5, size * (n + 1) / 2.0, 1)


# Inverter and buffers.
gate("inv-", ["in"], "nout", "nout ^in", True)
gate("inv-x2", ["in"], "nout", "nout ^in", True, 2.0)
gate("ninv-", ["in"], "out", "out in", False)
gate("buf-", ["in"], "out", "out (buffer in)", False)
gate("buf-x2", ["in"], "out", "out (buffer in)", False, 2.0)
gate("buf-x4", ["in"], "out", "out (buffer in)", False, 4.0)
gate("clkbuf-", ["in"], "out", "out (clock_buf in)", False, 2.0)

# AND, NAND, OR, NOR of fan-in 2 to 8, exclusive OR and its complement.
for n in range(2, 9):
    ins = ["in%d" % i for i in range(1, n + 1)]
    args = " ".join(ins)
    gate("and--%d" % n, ins, "out", "out (and %s)" % args, False)
    gate("nand--%d" % n, ins, "nout", "^nout (and %s)" % args, True)
    gate("or--%d" % n, ins, "out", "out (or %s)" % args, False)
    gate("nor--%d" % n, ins, "nout", "^nout (or %s)" % args, True)
gate("eor--2", ["in1", "in2"], "out", "out (eor in1 in2)", None)
gate("enor--2", ["in1", "in2"], "nout", "^nout (eor in1 in2)", None)

# AND-OR-INVERT and OR-AND-INVERT complex gates of every listed shape.
for shape in ["21", "22", "31", "32", "33", "211", "221", "222"]:
    ins, terms_and, terms_or = [], [], []
    for t, digit in enumerate(shape):
        letter = "abcdefgh"[t]
        k = int(digit)
        names = [letter] if k == 1 else ["%s%d" % (letter, j) for j in range(1, k + 1)]
        ins += names
        terms_and.append(names[0] if k == 1 else "(and %s)" % " ".join(names))
        terms_or.append(names[0] if k == 1 else "(or %s)" % " ".join(names))
    gate("aoi--" + shape, ins, "nout", "^nout (or %s)" % " ".join(terms_and), True)
    gate("oai--" + shape, ins, "nout", "^nout (and %s)" % " ".join(terms_or), True)

# Weak and strong versions of the common gates, buffers and clock buffers: the members of a
# group that the timing optimization swaps a cell for ("x05" half, "x2" and "x4" double and
# four times the drive of the plain cell).
gate("inv-x05", ["in"], "nout", "nout ^in", True, 0.5)
gate("buf-x05", ["in"], "out", "out (buffer in)", False, 0.5)
gate("clkbuf-x1", ["in"], "out", "out (clock_buf in)", False, 1.0)
gate("clkbuf-x4", ["in"], "out", "out (clock_buf in)", False, 4.0)
for n in (2, 3):
    ins = ["in%d" % i for i in range(1, n + 1)]
    args = " ".join(ins)
    for suffix, size in (("x05", 0.5), ("x2", 2.0)):
        gate("and--%d%s" % (n, suffix), ins, "out", "out (and %s)" % args, False, size)
        gate("nand--%d%s" % (n, suffix), ins, "nout", "^nout (and %s)" % args, True, size)
        gate("or--%d%s" % (n, suffix), ins, "out", "out (or %s)" % args, False, size)
        gate("nor--%d%s" % (n, suffix), ins, "nout", "^nout (or %s)" % args, True, size)

# Tie cells: constants need no delay.
cell("high-", ["out type output"], ["out (true)"], [], [], 0.5, 1, 0)
cell("low-", ["nout type output"], ["^nout (true)"], [], [], 0.5, 1, 0)

# Tristate buffer (enable active low) and the gate cell.
cell("ts_buf-", ["in type input load 1", "nenb type input load 1", "out type tristate"],
     ["out (ts_buf- ^nenb in)"],
     arcs(["in"], "out", False, 1, 0.5) + arcs(["nenb"], "out", None, 1, 0.5),
     [cap("out", 4)], 1.5, 2, 1)
gate("bgate--2", ["enb", "clock"], "nout", "^nout (and enb clock)", True)


# The registers, each described once: the operator cellfit knows it by, its data pins, whether
# it is a scan register and what p_reset does to it. Its pins, its def-function forms (for
# cellfit) and its def-logic forms (the behaviour vectora simulates) are all written from this
# one entry.
REGISTERS = [
    # name       operator  data pins          scan   p_reset at 0
    ("reg-1",    "reg",    ["in", "clk_enb"], False, "clears"),
    ("regr-1",   "regr",   ["in", "clk_enb"], False, "clears"),
    ("regs-1",   "regs",   ["in", "clk_enb"], False, "sets"),
    ("reg--1",   "rege",   ["in", "clk_enb"], False, "clears"),
    ("reg---1",  "regsr",  ["set", "reset"],  False, "clears"),
    ("sreg-1",   "sreg",   ["in", "clk_enb"], True,  "clears"),
    ("srgr-1",   "srgr",   ["in", "clk_enb"], True,  "clears"),
    ("srgs-1",   "srgs",   ["in", "clk_enb"], True,  "sets"),
    ("sreg--1",  "srege",  ["in", "clk_enb"], True,  "clears"),
    ("sreg---1", "sregsr", ["set", "reset"],  True,  "clears"),
]


def register(name, op, data, scan, on_reset):
    clocks = ["m_clock", "s_clock"] + (["scan_clock"] if scan else [])
    ins = data + (["scan_in"] if scan else []) + (["scan_enb"] if scan else []) + ["p_reset"]
    pins = []
    for i in data + ["p_reset"]:
        pins.append("%s type input load 1" % i)
    if scan:
        pins.append("scan_in type input note scan_in load 1")
        pins.append("scan_enb type input note scan_enb load 1")
    for c in clocks:
        pins.append("%s type input note clock load 1" % c)
    outs = ["out", "nout"] + (["scan_out"] if scan else [])
    for o in outs:
        pins.append("%s type output%s" % (o, " note scan_out" if o == "scan_out" else ""))
    operands = " ".join(data + (["scan_in", "scan_enb"] if scan else []) + clocks + ["p_reset"])
    functions = ["out (%s %s)" % (op, operands), "^nout (%s %s)" % (op, operands)]
    if scan:
        functions.append("scan_out (%s %s)" % (op, operands))
    delays, constraints = [], []
    for o in outs:
        form = "(+ 1.5 (* 0.5 ~%s))" % o
        delays.append("/m_clock /%s %s" % (o, form))
        delays.append("/m_clock \\%s %s" % (o, form))
        constraints.append(cap(o, 4, "cap_" + o))
    for d in data + (["scan_in"] if scan else []):
        constraints.append("setup_%s (- /m_clock /%s 0.5) type setup" % (d, d))
        constraints.append("hold_%s (- /%s /m_clock 0.2) type hold" % (d, d))
    n = len(ins)
    cell(name, pins, functions, delays, constraints, 4 + n / 2.0, 6 + n, 6,
         register_logic(data, scan, on_reset))


def register_logic(data, scan, on_reset):
    """The registers' behaviour in the storage form vectora reads.

    Clocks and p_reset are active low, as in the suite's clock sequences: the register takes its
    data while m_clock (or, on a scan register, scan_clock) is 0; with clk_enb at 0 it keeps
    its value; a scan register in scan mode (scan_enb 1) takes scan_in; set and reset (active
    high, set first) replace in and clk_enb on the set-reset registers. p_reset at 0 clears the
    register, or sets it where the entry says so.
    """
    enable = "(or ^m_clock%s ^p_reset)" % (" ^scan_clock" if scan else "")
    if data == ["set", "reset"]:
        normal = "(or set (and ^reset out))"
    else:
        normal = "(or (and clk_enb in) (and ^clk_enb out))"
    nxt = "(or (and scan_enb scan_in) (and ^scan_enb %s))" % normal if scan else normal
    if on_reset == "sets":
        value = "(or ^p_reset %s)" % nxt
    else:
        value = "(and p_reset %s)" % nxt
    return ["out (reg_out %s %s)" % (enable, value), "nout (reg_out %s ^%s)" % (enable, value)]


for entry in REGISTERS:
    register(*entry)

# Pads: input, output, tristate, bidirectional, clock and reset. A pad has one def-function,
# by which cellfit recognises it (the bidirectional pad's receiver r is an operand of it).
pad_form = "(+ 2 (* 0.25 ~%s))"
cell("pad_in-", ["pad type input load 1", "y type output"], ["y (pad-in pad)"],
     ["/pad /y " + pad_form % "y", "\\pad \\y " + pad_form % "y"], [cap("y", 16)], 4, 20, 1,
     ["y (buffer pad)"])
cell("pad_clk-", ["pad type input load 1", "y type output"], ["y (pad-clk pad)"],
     ["/pad /y " + pad_form % "y", "\\pad \\y " + pad_form % "y"], [cap("y", 32)], 4, 20, 1,
     ["y (buffer pad)"])
cell("pad_rst-", ["pad type input load 1", "y type output"], ["y (pad-rst pad)"],
     ["/pad /y " + pad_form % "y", "\\pad \\y " + pad_form % "y"], [cap("y", 16)], 4, 20, 1,
     ["y (buffer pad)"])
cell("pad_out-", ["a type input load 1", "pad type output"], ["pad (pad-out a)"],
     ["/a /pad " + pad_form % "pad", "\\a \\pad " + pad_form % "pad"], [cap("pad", 64)], 8, 20, 1,
     ["pad (buffer a)"])
cell("pad_tri-", ["a type input load 1", "en type input load 1", "pad type tristate"],
     ["pad (pad-tri ^en a)"],
     ["/a /pad " + pad_form % "pad", "\\a \\pad " + pad_form % "pad", "%en %pad " + pad_form % "pad"],
     [cap("pad", 64)], 8, 20, 1, ["pad (ts_buf- ^en a)"])
cell("pad_bid-",
     ["a type input load 1", "en type input load 1", "pad type bidirect load 1", "r type output"],
     ["pad (pad-bid r ^en a)"],
     ["/a /pad " + pad_form % "pad", "\\a \\pad " + pad_form % "pad", "%en %pad " + pad_form % "pad",
      "/pad /r " + pad_form % "r", "\\pad \\r " + pad_form % "r"],
     [cap("pad", 64), cap("r", 16, "cap_r")], 10, 24, 1, ["pad (ts_buf- ^en a)", "r (buffer pad)"])
