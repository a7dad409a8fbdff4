#!/usr/bin/env python3
"""Differential test of kairo2 against Icarus Verilog on random synchronous designs.

Each design is written twice, as vorn and as Verilog, and both simulators run the same input
sequence: kairo2 reads the vorn source (vornread), installs it, sets the inputs of every cycle
and steps (fwd +1) with a report line per step; Icarus (iverilog, vvp) runs a testbench that
sets the same inputs, displays the same values and then gives a clock edge. The traces must
agree cycle for cycle on every bit that neither side reports unknown.

The designs hold inputs, registers with initial values, rams (their words set to the same
random contents in both simulators before the first step), internal wires, outputs and at
times a submodule (a random module of its own, its inputs connected at the top); the
statements are assignments, if/elsif/else trees and any/also/else (whose clauses write
disjoint registers), the expressions every operation of
docs/vorn.md: | ^ & == != < <= > >= << >> + - ~ ! unary - reductions, bit and field selection,
concatenation, decode, encode, sext, literals, ram reads.

How the languages differ, and how the Verilog side is written so that both mean the same:
- vorn sizes every operation by its own operands (the larger width; a carry is dropped), where
  Verilog sizes an expression by its context. The Verilog side therefore gives every operation
  its own wire of the vorn width, so that each result is cut exactly where vorn cuts it.
- vorn `!a` is the bitwise complement (Verilog `~a`), not a logical negation.
- A vorn register write takes effect at the end of the step: a nonblocking write on the clock
  edge. Internal wires and outputs written in if/else are combinational; the Verilog side
  writes them as nested conditional expressions, every branch of the generated trees writing
  them once, so that no latch is implied.
- vorn keeps four states per bit; an unknown condition ignores the conditioned statements
  (kairo2 reports F21) where Verilog takes the else branch. The generator gives every register
  an initial value, every ram word a value and every input a value at every step, so that no
  unknown ever reaches a condition; bits unknown on either side are not compared.
- encode(a) is the index of the highest set bit of a under a top bit that is 1 when a has no
  bit set; the Verilog side computes the same with a function.
- Ram lengths are powers of two and addresses as wide as the ram needs: kairo2 reports a write
  beyond the ram's length and stops the step, Verilog ignores it. Some addresses are widened
  past 32 bits with zero bits, and some shift amounts are whole operands of up to 200 bits:
  the bits above the low 32 count on both sides.

Usage: icarus_diff.py ROOT [--seed N] [--count N] [--cycles N] [--depth N] [--jobs N] [--keep DIR]
                        [--wires N] [--mem MODEL]
--wires gives each top module N internal wires (10^4 for a design of real size, traced by a
sample), --mem the memory model kairo2 translates it with.
ROOT is the install root (it holds com/kairo2). Exit status 0 when every trace agrees, 1 on a
disagreement (the design's files are kept and named), 77 when iverilog or vvp is missing.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

MAX_WIDTH = 72   # past two words of 32 bits


def bits(value, width):
    return format(value, "0{}b".format(width)) if width else ""


class Node:
    """An expression: its vorn text, its width and the Verilog wire that holds its value."""

    def __init__(self, vorn, width, wire):
        self.vorn = vorn
        self.width = width
        self.wire = wire


class Design:
    def __init__(self, rng, index, depth=3, child=False, wires=None):
        self.rng = rng
        self.depth = depth
        self.wire_count = wires   # internal wires of the top module (None: a few at random)
        self.mem = None           # the memory model kairo2 translates with (None: its default)
        self.is_child = child
        self.name = "d{}{}".format(index, "c" if child else "")
        self.index = index
        self.child = None       # a submodule's design
        self.vname = {}         # the Verilog names of the submodule's terminals
        self.wires_v = []       # Verilog declarations of the expression wires
        self.counter = 0
        self.inputs = []        # (name, width)
        self.regs = []          # (name, width, initial)
        self.rams = []          # (name, length, width, contents)
        self.wires = []         # (name, width)
        self.outputs = []       # (name, width)
        self.readable = []      # names an expression may read, with widths
        self.vorn_stmts = []
        self.v_comb = []
        self.v_seq = []
        self.encoders = set()
        self.build()

    # ------------------------------------------------------------ expressions

    def wire(self, width, text):
        self.counter += 1
        name = "t{}".format(self.counter)
        self.wires_v.append("  wire [{}:0] {} = {};".format(width - 1, name, text))
        return name

    def literal(self, width=None):
        rng = self.rng
        if width is None:
            width = rng.randint(1, 12)
        value = rng.getrandbits(width)
        if rng.random() < 0.3 and value < (1 << 20):
            # A decimal literal is as wide as its value needs.
            w = max(1, value.bit_length())
            return Node(str(value), w, self.wire(w, "{}'d{}".format(w, value)))
        if width % 4 == 0 and rng.random() < 0.5:
            text = "0x" + format(value, "0{}x".format(width // 4))
        else:
            text = "0b" + bits(value, width)
        return Node(text, width, self.wire(width, "{}'b{}".format(width, bits(value, width))))

    def leaf(self):
        rng = self.rng
        choices = self.readable
        if self.rams and rng.random() < 0.15:
            name, length, width, _ = rng.choice(self.rams)
            addr = self.fit(self.expr(1), length.bit_length() - 1)
            # Sometimes the address is widened past 32 bits with zeros: the bits above the low
            # 32 count (a read past the ram would be unknown, which must not reach a condition).
            if rng.random() < 0.2:
                pad = rng.choice([33, 40, 64])
                zeros = "0x" + "0" * (pad // 4) if pad % 4 == 0 else "0b" + "0" * pad
                addr = Node("{{{}, {}}}".format(zeros, addr.vorn),
                            pad + addr.width,
                            self.wire(pad + addr.width, "{{{}'b0, {}}}".format(pad, addr.wire)))
            return Node("{}[{}]".format(name, addr.vorn), width,
                        self.wire(width, "{}[{}]".format(name, addr.wire)))
        if not choices or rng.random() < 0.2:
            return self.literal()
        name, width = rng.choice(choices)
        return Node(name, width, self.vname.get(name, name))

    def cut(self, node, width):
        """The low bits of node, as many as width."""
        if node.width <= width:
            return node
        return Node("({})[{}:0]".format(node.vorn, width - 1), width,
                    self.wire(width, "{}[{}:0]".format(node.wire, width - 1)))

    def fit(self, node, width):
        return self.cut(node, max(width, 1))

    def expr(self, depth):
        rng = self.rng
        if depth <= 0 or rng.random() < 0.25:
            return self.leaf()
        kind = rng.choice(["bin", "bin", "bin", "cmp", "shift", "unary", "reduce", "select",
                           "concat", "sext", "decode", "encode"])
        if kind == "bin":
            a, b = self.expr(depth - 1), self.expr(depth - 1)
            op = rng.choice(["|", "^", "&", "+", "-"])
            w = max(a.width, b.width)
            return Node("({} {} {})".format(a.vorn, op, b.vorn), w,
                        self.wire(w, "{} {} {}".format(a.wire, op, b.wire)))
        if kind == "cmp":
            return self.condition(depth)
        if kind == "shift":
            a = self.expr(depth - 1)
            b = self.expr(depth - 2)
            # Mostly a short amount; sometimes the whole operand, up to 64 bits or more, whose
            # bits above the low 32 count as well.
            if rng.random() < 0.8:
                b = self.fit(b, rng.choice([2, 3, 4, 5, 7]))
            op = rng.choice(["<<", ">>"])
            return Node("({} {} {})".format(a.vorn, op, b.vorn), a.width,
                        self.wire(a.width, "{} {} {}".format(a.wire, op, b.wire)))
        if kind == "unary":
            a = self.expr(depth - 1)
            op = rng.choice(["~", "!", "-"])
            vop = "-" if op == "-" else "~"
            return Node("({}{})".format(op, a.vorn), a.width,
                        self.wire(a.width, "{}{}".format(vop, a.wire)))
        if kind == "reduce":
            a = self.expr(depth - 1)
            op = rng.choice(["&", "|", "^"])
            return Node("({}{})".format(op, a.vorn), 1, self.wire(1, "{}{}".format(op, a.wire)))
        if kind == "select":
            a = self.expr(depth - 1)
            hi = rng.randrange(a.width)
            lo = rng.randint(0, hi)
            sel = "[{}]".format(hi) if hi == lo and rng.random() < 0.5 else "[{}:{}]".format(hi, lo)
            return Node("({}){}".format(a.vorn, sel), hi - lo + 1,
                        self.wire(hi - lo + 1, "{}{}".format(a.wire, sel)))
        if kind == "concat":
            parts = [self.expr(depth - 1) for _ in range(rng.randint(2, 3))]
            w = sum(p.width for p in parts)
            node = Node("{" + ", ".join(p.vorn for p in parts) + "}", w,
                        self.wire(w, "{" + ", ".join(p.wire for p in parts) + "}"))
            return self.cut(node, MAX_WIDTH)
        if kind == "sext":
            a = self.expr(depth - 1)
            w = rng.randint(1, 40)
            if w >= a.width:
                ext = "{{{}{{{}[{}]}}}}, ".format(w - a.width, a.wire, a.width - 1) \
                    if w > a.width else ""
                text = "{" + ext + a.wire + "}"
            else:
                text = "{}[{}:0]".format(a.wire, w - 1)
            return Node("sext({}, {})".format(w, a.vorn), w, self.wire(w, text))
        if kind == "decode":
            a = self.fit(self.expr(depth - 1), rng.randint(1, 4))
            w = 1 << a.width
            return Node("decode({})".format(a.vorn), w,
                        self.wire(w, "{}'b1 << {}".format(w, a.wire)))
        a = self.expr(depth - 1)
        w = (a.width - 1).bit_length() + 1
        self.encoders.add((a.width, w))
        return Node("encode({})".format(a.vorn), w,
                    self.wire(w, "enc_{}({})".format(a.width, a.wire)))

    def condition(self, depth):
        """A 1-bit expression."""
        rng = self.rng
        kind = rng.choice(["cmp", "cmp", "cmp", "bit", "reduce"])
        if kind == "cmp":
            a, b = self.expr(depth - 1), self.expr(depth - 1)
            op = rng.choice(["==", "!=", "<", "<=", ">", ">="])
            return Node("({} {} {})".format(a.vorn, op, b.vorn), 1,
                        self.wire(1, "{} {} {}".format(a.wire, op, b.wire)))
        a = self.expr(depth - 1)
        if kind == "bit":
            i = rng.randrange(a.width)
            return Node("({})[{}]".format(a.vorn, i), 1, self.wire(1, "{}[{}]".format(a.wire, i)))
        op = rng.choice(["&", "|", "^"])
        return Node("({}{})".format(op, a.vorn), 1, self.wire(1, "{}{}".format(op, a.wire)))

    def value_for(self, width):
        return self.fit(self.expr(self.rng.randint(0, self.depth)), width)

    # ------------------------------------------------------------ statements

    def comb_tree(self, name, width, depth, indent):
        """An if/elsif/else tree writing the terminal name in every branch: vorn lines and the
        Verilog conditional expression."""
        rng = self.rng
        if depth == 0 or rng.random() < 0.4:
            v = self.value_for(width)
            return ["{}{} := {};".format(indent, name, v.vorn)], v.wire
        clauses = []
        lines = []
        for k in range(rng.randint(1, 3)):
            c = self.condition(2)
            body, vexp = self.comb_tree(name, width, depth - 1, indent + "  ")
            lines.append("{}{} {} then".format(indent, "if" if k == 0 else "elsif", c.vorn))
            lines.extend(body)
            clauses.append((c.wire, vexp))
        body, vexp = self.comb_tree(name, width, depth - 1, indent + "  ")
        lines.append(indent + "else")
        lines.extend(body)
        lines.append(indent + "end")
        text = vexp
        for cw, ce in reversed(clauses):
            text = "({} ? {} : {})".format(cw, ce, text)
        return lines, text

    def seq_write(self, target, indent):
        """One register or ram write: vorn line, Verilog nonblocking line."""
        if target[0] == "reg":
            _, name, width = target
            v = self.value_for(width)
            return ("{}{} := {};".format(indent, name, v.vorn),
                    "{}{} <= {};".format(indent, name, v.wire))
        _, name, length, width = target
        a = self.fit(self.expr(1), length.bit_length() - 1)
        v = self.value_for(width)
        return ("{}{}[{}] := {};".format(indent, name, a.vorn, v.vorn),
                "{}{}[{}] <= {};".format(indent, name, a.wire, v.wire))

    def seq_tree(self, targets, depth, indent):
        rng = self.rng
        if depth == 0 or rng.random() < 0.3:
            chosen = [t for t in targets if rng.random() < 0.7]
            vl, ve = [], []
            for t in chosen:
                a, b = self.seq_write(t, indent)
                vl.append(a)
                ve.append(b)
            return vl, ve
        if len(targets) > 1 and rng.random() < 0.25:
            return self.any_tree(targets, depth, indent)
        vl, ve = [], []
        n = rng.randint(1, 3)
        for k in range(n):
            c = self.condition(2)
            bl, be = self.seq_tree(targets, depth - 1, indent + "  ")
            vl.append("{}{} {} then".format(indent, "if" if k == 0 else "elsif", c.vorn))
            vl.extend(bl)
            ve.append("{}{}if ({}) begin".format(indent, "" if k == 0 else "end else ", c.wire))
            ve.extend(be)
        if rng.random() < 0.6:
            bl, be = self.seq_tree(targets, depth - 1, indent + "  ")
            vl.append(indent + "else")
            vl.extend(bl)
            ve.append(indent + "end else begin")
            ve.extend(be)
        vl.append(indent + "end")
        ve.append(indent + "end")
        return vl, ve

    def any_tree(self, targets, depth, indent):
        """An any statement: its clauses write disjoint targets (two clauses that hold at once
        both run), its else any of them."""
        rng = self.rng
        shares = [targets[k::2] for k in range(2)]
        vl, ve, conds = [], [], []
        for k, share in enumerate(shares):
            c = self.condition(2)
            conds.append(c.wire)
            bl, be = self.seq_tree(share, depth - 1, indent + "  ")
            vl.append("{}{} {} then".format(indent, "any" if k == 0 else "also", c.vorn))
            vl.extend(bl)
            ve.append("{}if ({}) begin".format(indent, c.wire))
            ve.extend(be)
            ve.append(indent + "end")
        if rng.random() < 0.6:
            bl, be = self.seq_tree(targets, depth - 1, indent + "  ")
            vl.append(indent + "else")
            vl.extend(bl)
            ve.append("{}if (!({})) begin".format(indent, " | ".join(conds)))
            ve.extend(be)
            ve.append(indent + "end")
        vl.append(indent + "end")
        return vl, ve

    def build(self):
        rng = self.rng
        width = lambda: rng.choice([1, 1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 12, 16, 31, 32, 33, 64,
                                    100, 200])
        for k in range(rng.randint(1, 3)):
            self.inputs.append(("i{}".format(k), width()))
        for k in range(rng.randint(1, 4)):
            w = width()
            self.regs.append(("r{}".format(k), w, rng.getrandbits(w)))
        for k in range(0 if self.is_child else rng.choice([0, 0, 1, 1, 2])):
            length = 1 << rng.randint(1, 4)
            w = rng.randint(1, 8)
            self.rams.append(("m{}".format(k), length, w,
                              [rng.getrandbits(w) for _ in range(length)]))
        self.readable = [(n, w) for n, w in self.inputs] + [(n, w) for n, w, _ in self.regs]
        if not self.is_child and rng.random() < 0.3:
            self.add_child()
        many = self.wire_count is not None and not self.is_child
        for k in range(self.wire_count if many else rng.randint(0, 3)):
            name, w = "w{}".format(k), width()
            lines, text = self.comb_tree(name, w, 0 if many else rng.choice([0, 1, 2]), "  ")
            self.vorn_stmts.extend(lines)
            self.v_comb.append("  assign {} = {};".format(name, text))
            self.wires.append((name, w))
            self.readable.append((name, w))
        for k in range(rng.randint(1, 3)):
            name, w = "o{}".format(k), width()
            lines, text = self.comb_tree(name, w, rng.choice([0, 0, 1]), "  ")
            self.vorn_stmts.extend(lines)
            self.v_comb.append("  assign {} = {};".format(name, text))
            self.outputs.append((name, w))
        # Each register and ram is written by one statement, so that two writes never meet.
        targets = [("reg", n, w) for n, w, _ in self.regs] + \
                  [("ram", n, l, w) for n, l, w, _ in self.rams]
        rng.shuffle(targets)
        while targets:
            k = rng.randint(1, len(targets))
            group, targets = targets[:k], targets[k:]
            vl, ve = self.seq_tree(group, rng.choice([0, 1, 2]), "  ")
            self.vorn_stmts.extend(vl)
            self.v_seq.extend(ve)

    # ------------------------------------------------------------ traces

    def watched(self):
        """The values traced, as (kairo2 facility, Verilog expression, width)."""
        wires = self.wires
        if len(wires) > 40:
            # A design of many names traces a sample of its wires; the outputs read the rest.
            wires = wires[::len(wires) // 20]
        out = [(n, n, w) for n, w in self.outputs + wires]
        out += [(n, n, w) for n, w, _ in self.regs]
        for n, length, w, _ in self.rams:
            out += [("{}@{}".format(n, a), "{}[{}]".format(n, a), w) for a in range(length)]
        return out

    def add_child(self):
        """A submodule u0: its inputs connected from the inputs and registers, each of its
        outputs read into a wire of its own (so that the trace shows it)."""
        self.child = Design(self.rng, self.index, self.depth, child=True)
        ports = []
        for n, w in self.child.inputs:
            v = self.value_for(w)
            self.vorn_stmts.append("  u0.{} := {};".format(n, v.vorn))
            ports.append(".{}({})".format(n, v.wire))
        for k, (n, w) in enumerate(self.child.outputs):
            self.wires_v.append("  wire [{}:0] u0_{};".format(w - 1, n))
            ports.append(".{}(u0_{})".format(n, n))
            self.vname["u0." + n] = "u0_" + n
            name = "wc{}".format(k)
            self.vorn_stmts.append("  {} := u0.{};".format(name, n))
            self.v_comb.append("  assign {} = u0_{};".format(name, n))
            self.wires.append((name, w))
            self.readable.append(("u0." + n, w))
        self.wires_v.append("  {} u0(.clk(clk), {});".format(self.child.name, ", ".join(ports)))

    def vorn(self):
        lines = [self.child.vorn()] if self.child else []
        lines += ["/* random design {} */".format(self.name), "module {};".format(self.name)]
        for n, w in self.inputs:
            lines.append("  input {} : {};".format(n, w))
        for n, w in self.outputs:
            lines.append("  output {} : {};".format(n, w))
        for n, w in self.wires:
            lines.append("  wire {} : {};".format(n, w))
        for n, w, init in self.regs:
            lines.append("  reg {} : {} = 0b{};".format(n, w, bits(init, w)))
        for n, length, w, _ in self.rams:
            lines.append("  ram {}[{}] : {};".format(n, length, w))
        if self.child:
            lines.append("  sub u0 : {};".format(self.child.name))
        lines.extend(self.vorn_stmts)
        lines.append("end")
        return "\n".join(lines) + "\n"

    def kairo2_script(self, stimuli):
        lines = ["abort 300", "vornread {}.vorn{}".format(
            self.name, " -mem " + self.mem if self.mem else "")]
        # A hierarchy is installed with the classes of its submodules.
        lines += ["autoinstall {}".format(self.name), "install"] if self.child else \
                 ["install {} /".format(self.name)]
        for n, length, w, contents in self.rams:
            lines.append("memset {} 0 {}".format(n, " ".join("B" + bits(v, w) for v in contents)))
        watched = self.watched()
        lines.append("rpt_add t '%T{}\\n' {}".format(
            "".join(" %B" for _ in watched), " ".join(f for f, _, _ in watched)))
        for step in stimuli:
            for (n, w), v in zip(self.inputs, step):
                lines.append("set {} B{}".format(n, bits(v, w)))
            lines.append("fwd +1")
        return "\n".join(lines) + "\n"

    def verilog_module(self):
        """A submodule as a Verilog module with its clock."""
        ports = ["input clk"] + ["input [{}:0] {}".format(w - 1, n) for n, w in self.inputs] + \
                ["output [{}:0] {}".format(w - 1, n) for n, w in self.outputs]
        lines = ["module {}({});".format(self.name, ", ".join(ports))]
        lines += self.verilog_body() + ["endmodule"]
        return lines

    def verilog(self, stimuli):
        lines = self.child.verilog_module() if self.child else []
        lines += ["module tb;", "  reg clk = 0;"]
        for n, w in self.inputs:
            lines.append("  reg [{}:0] {};".format(w - 1, n))
        lines += self.verilog_body()
        lines += self.verilog_stimuli(stimuli, self.watched())
        lines.append("endmodule")
        return "\n".join(lines) + "\n"

    def verilog_body(self):
        lines = []
        for n, w, init in self.regs:
            lines.append("  reg [{}:0] {} = {}'b{};".format(w - 1, n, w, bits(init, w)))
        for n, length, w, _ in self.rams:
            lines.append("  reg [{}:0] {} [0:{}];".format(w - 1, n, length - 1))
        for n, w in self.wires + ([] if self.is_child else self.outputs):
            lines.append("  wire [{}:0] {};".format(w - 1, n))
        for vw, w in sorted(self.encoders):
            lines += ["  function [{}:0] enc_{};".format(w - 1, vw),
                      "    input [{}:0] x;".format(vw - 1), "    integer k;",
                      "    begin enc_{} = {}'b1 << {};".format(vw, w, w - 1),
                      "      for (k = 0; k < {}; k = k + 1) if (x[k]) enc_{} = k;".format(vw, vw),
                      "    end", "  endfunction"]
        lines += self.wires_v + self.v_comb
        lines.append("  always @(posedge clk) begin")
        lines += ["  " + s for s in self.v_seq]
        lines.append("  end")
        return lines

    def verilog_stimuli(self, stimuli, watched):
        lines = []
        lines.append("  initial begin")
        for n, length, w, contents in self.rams:
            lines += ["    {}[{}] = {}'b{};".format(n, a, w, bits(v, w))
                      for a, v in enumerate(contents)]
        for t, step in enumerate(stimuli):
            sets = " ".join("{} = {}'b{};".format(n, w, bits(v, w))
                            for (n, w), v in zip(self.inputs, step))
            lines.append("    {} #1 $display(\"{}{}\"{});".format(
                sets, t, "".join(" %b" for _ in watched),
                "".join(", " + e for _, e, _ in watched)))
            lines.append("    clk = 1; #1 clk = 0;")
        lines.append("    $finish;")
        lines.append("  end")
        return lines


def trace_lines(text, count):
    """The report lines: a step number and the traced values."""
    out = []
    for line in text.splitlines():
        fields = line.split()
        if len(fields) == count + 1 and fields[0].isdigit() and \
                all(set(f) <= set("01xzuXZU") for f in fields[1:]):
            out.append(fields)
    return out


def compare(design, k2, iv):
    """The first disagreement as a message, or None."""
    names = [f for f, _, _ in design.watched()]
    if len(k2) != len(iv):
        return "kairo2 reported {} steps, Icarus {}".format(len(k2), len(iv))
    for a, b in zip(k2, iv):
        if a[0] != b[0]:
            return "step numbers differ: kairo2 {}, Icarus {}".format(a[0], b[0])
        for name, x, y in zip(names, a[1:], b[1:]):
            if len(x) != len(y):
                return "step {}: {} is {} in kairo2, {} in Icarus".format(a[0], name, x, y)
            for cx, cy in zip(x, y):
                if cx in "01" and cy in "01" and cx != cy:
                    return "step {}: {} is {} in kairo2, {} in Icarus".format(a[0], name, x, y)
    return None


def run_one(root, seed, index, cycles, depth, workdir, wires=None, mem=None):
    rng = random.Random("{}:{}".format(seed, index))
    design = Design(rng, index, depth, wires=wires)
    design.mem = mem
    stimuli = [[rng.getrandbits(w) for _, w in design.inputs] for _ in range(cycles)]
    d = os.path.join(workdir, design.name)
    os.makedirs(os.path.join(d, "home"), exist_ok=True)
    with open(os.path.join(d, "home", "kairo2.rc"), "w") as f:
        f.write("# no start-up commands\n")
    files = {design.name + ".vorn": design.vorn(), "session.k2": design.kairo2_script(stimuli),
             "tb.v": design.verilog(stimuli)}
    for name, text in files.items():
        with open(os.path.join(d, name), "w") as f:
            f.write(text)
    env = dict(os.environ, HOME=os.path.join(d, "home"), VELQUOR=root, LC_ALL="C",
               PATH=os.path.join(root, "com") + os.pathsep + os.environ.get("PATH", ""))
    with open(os.path.join(d, "session.k2")) as stdin:
        k2 = subprocess.run([os.path.join(root, "com", "kairo2")], stdin=stdin, cwd=d, env=env,
                            capture_output=True, text=True, errors="replace", timeout=120)
    with open(os.path.join(d, "kairo2.out"), "w") as f:
        f.write(k2.stdout + "\n--- stderr\n" + k2.stderr)
    comp = subprocess.run(["iverilog", "-o", "tb.vvp", "tb.v"], cwd=d, capture_output=True,
                          text=True)
    if comp.returncode != 0:
        return design.name, d, "iverilog failed: " + comp.stderr.strip()
    iv = subprocess.run(["vvp", "-n", "tb.vvp"], cwd=d, capture_output=True, text=True,
                        timeout=120)
    with open(os.path.join(d, "icarus.out"), "w") as f:
        f.write(iv.stdout)
    count = len(design.watched())
    problem = None
    if k2.returncode != 0:
        problem = "kairo2 exited with status {}".format(k2.returncode)
    else:
        problem = compare(design, trace_lines(k2.stdout, count), trace_lines(iv.stdout, count))
    return design.name, d, problem


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("root", help="the install root (it holds com/kairo2)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--cycles", type=int, default=12)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--depth", type=int, default=3, help="the deepest expression tree")
    parser.add_argument("--keep", help="keep every design's files in this directory")
    parser.add_argument("--wires", type=int,
                        help="internal wires of each top module (default: a few at random)")
    parser.add_argument("--mem", help="the memory model kairo2 translates with (vornread -mem)")
    args = parser.parse_args()
    if not shutil.which("iverilog") or not shutil.which("vvp"):
        print("SKIP: iverilog and vvp (Icarus Verilog) are not installed; "
              "the differential test of kairo2 needs them")
        return 77
    root = os.path.abspath(args.root)
    if not os.access(os.path.join(root, "com", "kairo2"), os.X_OK):
        print("no kairo2 under {}/com".format(root))
        return 2
    workdir = args.keep or tempfile.mkdtemp(prefix="icarus-diff.")
    os.makedirs(workdir, exist_ok=True)
    failures = []
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = pool.map(lambda i: run_one(root, args.seed, i, args.cycles, args.depth, workdir,
                                             args.wires, args.mem),
                           range(args.count))
        for name, d, problem in results:
            if problem:
                failures.append(d)
                print("DISAGREE {} (seed {}): {}\n  files: {}".format(name, args.seed, problem, d))
            elif not args.keep:
                shutil.rmtree(d, ignore_errors=True)
    print("{} designs, {} cycles each, seed {}: {} passed, {} failed".format(
        args.count, args.cycles, args.seed, args.count - len(failures), len(failures)))
    if not failures and not args.keep:
        shutil.rmtree(workdir, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
