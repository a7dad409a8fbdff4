#!/usr/bin/env python3
"""Gives the top module's pins in AFTER the types they are declared with in BEFORE.

cellfit's out command writes the pin types it derives from the netlist (a top output that sits
on an input's net becomes input-connected), while the logic comparison takes the design's
inputs and outputs from the declared types: the interface must be the same on both sides.
  declared-types.py BEFORE.nld AFTER.nld
"""
import re
import sys

PIN = re.compile(r"\(def-pin\s+(\S+)\s+type\s+(\S+)")
before = {m.group(1): m.group(2) for m in PIN.finditer(open(sys.argv[1]).read())}
text = open(sys.argv[2]).read()
text = PIN.sub(lambda m: "(def-pin\t%s\ttype\t%s" % (m.group(1), before.get(m.group(1), m.group(2))), text)
open(sys.argv[2], "w").write(text)
