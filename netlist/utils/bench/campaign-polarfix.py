#!/usr/bin/env python3
"""Proof campaign of polarfix: random designs of every shape (gen-random.py), each run with no
option, -f and -a. Every run must end with status 0, its result must have the logic function of
its input (ABC's cec on the BLIF that tests/support/nld2blif.py writes, registers cut at their
names), and the inverter count it prints last must be the number of inverters in the design it
leaves (the written modules, else the input as it was).

  campaign-polarfix.py POLARFIX [first-seed [count [size]]]

Defaults: seeds 1 to 300, 300 cells per design. A design with a combinational loop (through
its hierarchy) has no BLIF form and is skipped. The cell library is NLD_LIB (default: the
suite's library in the source tree). Prints one line per failing run and a summary; exits 1
when a run failed, 77 when berkeley-abc is missing.
"""
import importlib.util
import io
import os
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, "..", "..", "..", "tests", "support")


def load(name, path):
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


nld2blif = load("nld2blif", os.path.join(SUPPORT, "nld2blif.py"))
gen_random = load("gen_random", os.path.join(HERE, "gen-random.py"))


def generate(seed, size, directory):
    argv, stdout = sys.argv, sys.stdout
    sys.argv, sys.stdout = ["gen-random.py", str(seed), str(size), directory], io.StringIO()
    try:
        gen_random.main()
        return sys.stdout.getvalue().strip()
    finally:
        sys.argv, sys.stdout = argv, stdout


def design(dirs, lib):
    d = nld2blif.Design(dirs, [lib], "_")
    d.build("top")
    return d


def blif(dirs, lib, path):
    with open(path, "w") as f:
        nld2blif.convert(design(dirs, lib), f)


def inverters(dirs, lib):
    return sum(1 for cell in design(dirs, lib).cells if cell[2] == "inv-")


def campaign(argv):
    if not shutil.which("berkeley-abc"):
        print("berkeley-abc is missing: skipped")
        return 77
    binary = os.path.abspath(argv[0])
    first = int(argv[1]) if len(argv) > 1 else 1
    count = int(argv[2]) if len(argv) > 2 else 300
    size = int(argv[3]) if len(argv) > 3 else 300
    lib = os.environ.get("NLD_LIB", os.path.join(HERE, "..", "..", "cellfit", "library"))
    failed, runs, skipped = False, 0, 0
    tmp = tempfile.mkdtemp(prefix="polarfix-campaign.")
    try:
        for seed in range(first, first + count):
            d = os.path.join(tmp, "d")
            shutil.rmtree(d, ignore_errors=True)
            shape = generate(seed, size, d)
            a = os.path.join(tmp, "a.blif")
            try:
                blif([d], lib, a)
            except SystemExit:  # the converter said why: a loop through the hierarchy
                print("skipped: seed %d (%s): the input has no BLIF form" % (seed, shape))
                skipped += 1
                continue
            for opts in ([], ["-f"], ["-a"]):
                runs += 1
                what = "seed %d (%s) size %d options '%s'" % (seed, shape, size, " ".join(opts))
                out = os.path.join(tmp, "out")
                shutil.rmtree(out, ignore_errors=True)
                os.mkdir(out)
                try:
                    run = subprocess.run([binary] + opts + ["top", d, "-w", out],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE, timeout=120,
                                         encoding="latin-1")
                except subprocess.TimeoutExpired:
                    print("FAILED: %s: no end in 120 s" % what)
                    failed = True
                    continue
                last = run.stderr.rstrip("\n").split("\n")[-1]
                if run.returncode != 0:
                    print("FAILED: %s: status %d: %s" % (what, run.returncode, last))
                    failed = True
                    continue
                b = os.path.join(tmp, "b.blif")
                try:
                    blif([out, d], lib, b)
                except SystemExit:
                    print("FAILED: %s: the result cannot be converted" % what)
                    failed = True
                    continue
                abc = subprocess.run(["berkeley-abc", "-c", "cec %s %s" % (a, b)],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     encoding="latin-1")
                if "Networks are equivalent" not in abc.stdout:
                    print("NOT EQUIVALENT: %s" % what)
                    print("\n".join(abc.stdout.split("\n")[1:6]))
                    failed = True
                written = "Start to write NLD files" in run.stderr
                left = inverters([out, d] if written else [d], lib)
                printed = last.split()[-1] if last else "?"
                if printed != str(left):
                    print("COUNT: %s: printed %s, the result has %d" % (what, printed, left))
                    failed = True
                sys.stdout.flush()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("%d runs on %d designs of %d cells (%d designs skipped): %s"
          % (runs, count - skipped, size, skipped, "FAILURES above" if failed else "all proved"))
    return 1 if failed else 0


def main(argv):
    if not argv:
        sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
        return 2
    # The converter recurses along the paths of a design.
    sys.setrecursionlimit(10 ** 6)
    threading.stack_size(1 << 28)
    status = [1]
    t = threading.Thread(target=lambda: status.__setitem__(0, campaign(argv)))
    t.start()
    t.join()
    return status[0]


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
