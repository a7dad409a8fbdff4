#!/bin/sh
# Loads generated designs of 10^4, 10^5 and 10^6 cells through the netlist layer alone
# (netlist_load) and through the installed cellfit (start-up up to its shell), and prints the
# figures side by side: wall and processor time and peak memory. On a busy machine the system
# time (page faults of the first touch) varies most; user time compares the code. With BASELINE set to another
# cellfit program (an earlier build), that one is timed as well, to compare against.
#   VELQUOR=<install root> [BASELINE=<cellfit program>] sh bench-layer.sh <netlist_load> [sizes...]
set -e
: "${VELQUOR:?set VELQUOR to the install root}"
load=${1:?give the path of netlist_load}
shift
here=$(cd "$(dirname "$0")" && pwd)
gen=$here/../../cellfit/bench/gen-netlist.py
tmp=$(mktemp -d "${TMPDIR:-/tmp}/layer-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# One timed run: label, cells, command...
timed() {
  label=$1 n=$2
  shift 2
  /usr/bin/time -f "%e %U %S %M" -o "$tmp/usage" "$@" </dev/null >/dev/null 2>&1 ||
    echo "  ($label failed)"
  awk -v n="$n" -v l="$label" '{ cpu = $2 + $3;
    printf "  %-16s %7.2f s wall  %7.2f s cpu (%5.2f user)  %10.0f cells/s (cpu)  %6.0f MB\n",
      l, $1, cpu, $2, n / (cpu > 0 ? cpu : 1e-9), $4 / 1024 }' "$tmp/usage"
}

for n in ${*:-10000 100000 1000000}; do
  for shape in flat hier; do
    python3 "$gen" "$n" "$tmp/$shape$n" "$shape"
    echo "$shape $n cells"
    timed "layer" "$n" "$load" top "$VELQUOR/pcd" "$tmp/$shape$n"
    timed "cellfit" "$n" "$VELQUOR/com/cellfit" top "$VELQUOR/pcd" "$tmp/$shape$n"
    if [ -n "$BASELINE" ]; then
      timed "cellfit baseline" "$n" "$BASELINE" top "$VELQUOR/pcd" "$tmp/$shape$n"
    fi
    rm -rf "$tmp/$shape$n"
  done
done
