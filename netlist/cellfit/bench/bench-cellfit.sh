#!/bin/sh
# Times cellfit's start-up (library, read, instance tree) on generated netlists of 10^4, 10^5
# and 10^6 cells, flat and hierarchical, and prints cells per second and the peak memory.
#   VELQUOR=<install root> sh bench-cellfit.sh [sizes...]
set -e
: "${VELQUOR:?set VELQUOR to the install root}"
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/cellfit-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
for n in ${*:-10000 100000 1000000}; do
  for shape in flat hier; do
    python3 "$here/gen-netlist.py" "$n" "$tmp/$shape$n" "$shape"
    start=$(date +%s.%N)
    /usr/bin/time -f "%M" -o "$tmp/mem" "$VELQUOR/com/cellfit" top "$VELQUOR/pcd" "$tmp/$shape$n" \
      </dev/null >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v n="$n" -v s="$shape" -v a="$start" -v b="$end" -v m="$(cat "$tmp/mem")" \
      'BEGIN { t = b - a; printf "%-5s %8d cells  %7.2f s  %10.0f cells/s  %6.0f MB\n", s, n, t, n / t, m / 1024 }'
    rm -rf "$tmp/$shape$n"
  done
done
