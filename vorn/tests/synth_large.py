#!/usr/bin/env python3
"""A large design synthesizes in the default memory model: the road benchmark's generated
design of N operations in one module (bench/bench-road.py), run through scanwright without a
-mem switch. Exit status 0 when it writes a whole netlist, 1 (with scanwright's last lines)
when it does not.

Usage: synth_large.py ROOT [N]        (default N: 10000)
"""

import importlib.util
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def road_design(n):
    path = os.path.join(HERE, "..", "..", "bench", "bench-road.py")
    found = importlib.util.spec_from_file_location("bench_road", path)
    road = importlib.util.module_from_spec(found)
    found.loader.exec_module(road)
    return road.design(n)


def main():
    root = os.path.abspath(sys.argv[1])
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    with tempfile.TemporaryDirectory(prefix="synth-large") as work:
        with open(os.path.join(work, "road.vorn"), "w") as f:
            f.write(road_design(n))
        run = subprocess.run([os.path.join(root, "com", "scanwright"), "road.vorn", "road.hsl"],
                             cwd=work, env=dict(os.environ, VELQUOR=root, LC_ALL="C"),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        hsl = os.path.join(work, "road.hsl")
        text = open(hsl).read() if os.path.exists(hsl) else ""
        if run.returncode != 0 or "stack full" in run.stdout or not text.endswith("end;\n"):
            print("scanwright on %d operations: status %d" % (n, run.returncode))
            print("\n".join(run.stdout.splitlines()[-8:]))
            return 1
        print("%d operations: %d cells" % (n, text.count(": g-")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
