#!/bin/sh
# Times cellfit's start-up (library, read, instance tree) on generated netlists of 10^4, 10^5
# and 10^6 cells, flat, hierarchical and in many distinct modules, and prints the times, cells per
# second and the peak memory.
#   VELQUOR=<install root> sh bench-cellfit.sh [sizes...]
set -e
: "${VELQUOR:?set VELQUOR to the install root}"
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/cellfit-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
for n in ${*:-10000 100000 1000000}; do
  for shape in flat hier classes; do
    python3 "$here/gen-netlist.py" "$n" "$tmp/$shape$n" "$shape"
    /usr/bin/time -f "%e %U %S %M" -o "$tmp/usage" "$VELQUOR/com/cellfit" top "$VELQUOR/pcd" \
      "$tmp/$shape$n" </dev/null >/dev/null 2>&1
    # Wall time, and processor time (user + system), which a busy machine does not inflate.
    awk -v n="$n" -v s="$shape" '{ cpu = $2 + $3;
      printf "%-5s %8d cells  %7.2f s wall  %7.2f s cpu  %10.0f cells/s (cpu)  %6.0f MB\n",
        s, n, $1, cpu, n / cpu, $4 / 1024 }' "$tmp/usage"
    rm -rf "$tmp/$shape$n"
  done
done
