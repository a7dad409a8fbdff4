#!/usr/bin/env python3
"""Draws generated designs of 10^3, 10^4 and 10^5 gates and prints pages and time for each.

The design is a random network of two-input gates, inverters and buffers fed by 64 inputs, in
which every gate takes its inputs from earlier gates (so the levels run deep, as in a
synthesized netlist), and whose last 64 gates drive the outputs.

Usage: netdraw_bench.py <install-root> [sizes...]
"""
import os
import random
import subprocess
import sys
import tempfile
import time

CELLS = {
    'and2': ('AND', ['a', 'b']), 'or2': ('OR', ['a', 'b']), 'nand2': ('NAND', ['a', 'b']),
    'xor2': ('EXOR', ['a', 'b']), 'inv': ('INVERTER', ['a']), 'buf': ('BUFFER', ['a']),
}


def write_design(d, gates, seed=1):
    rnd = random.Random(seed)
    for name, (kind, ins) in CELLS.items():
        with open(os.path.join(d, name + '.pcd'), 'w') as f:
            f.write('(def-module %s\n' % name)
            for p in ins:
                f.write(' (def-pin %s type input)\n' % p)
            f.write(' (def-pin y type output)\n (def-symbol %s %s y))\n' % (kind, ' '.join(ins)))
    n_in = 64
    loads = {}  # driver -> list of loads
    kinds = []
    names = list(CELLS)
    for g in range(gates):
        cell = rnd.choice(names)
        kinds.append(cell)
        for p in CELLS[cell][1]:
            # mostly recent drivers: deep levels, local nets
            if g < 8 or rnd.random() < 0.1:
                drv = 'i%d' % rnd.randrange(n_in)
            else:
                drv = 'g%d.y' % rnd.randrange(max(0, g - 40), g)
            loads.setdefault(drv, []).append('g%d.%s' % (g, p))
    with open(os.path.join(d, 'top.nld'), 'w') as f:
        f.write('(def-module top\n')
        for i in range(n_in):
            f.write(' (def-pin i%d type input)\n' % i)
        for o in range(64):
            f.write(' (def-pin o%d type output)\n' % o)
        for g, cell in enumerate(kinds):
            f.write(' (def-comp %s g%d)\n' % (cell, g))
        for o in range(64):
            loads.setdefault('g%d.y' % (gates - 1 - o), []).append('o%d' % o)
        for drv, ls in loads.items():
            f.write(' (def-net %s %s)\n' % (drv, ' '.join(ls)))
        f.write(')\n')


def main():
    root = sys.argv[1]
    sizes = [int(s) for s in sys.argv[2:]] or [1000, 10000, 100000]
    exe = os.path.join(root, 'com', 'netdraw')
    for n in sizes:
        with tempfile.TemporaryDirectory() as d:
            write_design(d, n)
            start = time.perf_counter()
            r = subprocess.run([exe, '-o', os.path.join(d, 'out.ps'), 'top', d],
                               capture_output=True, text=True)
            elapsed = time.perf_counter() - start
            pages = 0
            if r.returncode == 0:
                with open(os.path.join(d, 'out.ps')) as f:
                    for line in f:
                        if line.startswith('%%Pages: ') and 'atend' not in line:
                            pages = int(line.split()[1])
            print('%7d gates: %5d pages, %8.2f s%s' % (n, pages, elapsed,
                  '' if r.returncode == 0 else ' (status %d)' % r.returncode))
            sys.stdout.flush()


if __name__ == '__main__':
    main()
