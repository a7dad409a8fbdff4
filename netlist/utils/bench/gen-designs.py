#!/usr/bin/env python3
"""Writes large generated designs for the netlist utilities' benchmarks.

  gen-designs.py hsl  N FILE   one HSL cell of N gates (a chain of nand--2 with inverters and a
                               clock net built statement by statement)
  gen-designs.py edif N FILE   one EDIF library with a cell of N inverter instances
  gen-designs.py nld  N DIR    a flat NLD top module of N gates (nand--2 and inv-)
"""
import os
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


if __name__ == "__main__":
    kind, n, where = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    {"hsl": hsl, "edif": edif, "nld": nld}[kind](n, where)
