#!/bin/sh
# Times cellfit's delay analysis (init pin, dcalc and one path report) on generated netlists of
# 10^4, 10^5 and 10^6 cells, in logic of bounded depth (levels), deep flat logic and a deep
# hierarchy: a run that only starts up is timed beside one that also analyses, and the difference
# is the analysis. Prints cells per second and the peak memory of the analysing run.
# The propagation follows every improvement of a time down the logic after it, so its work grows
# with the number of cells times the logic depth: the deep shapes (about cells/100 gates deep)
# grow with the square of their size, and SHAPES can leave them out of big runs.
#   VELQUOR=<install root> [SHAPES="levels flat hier"] sh bench-timing.sh [sizes...]
set -e
: "${VELQUOR:?set VELQUOR to the install root}"
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/cellfit-timing.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
printf 'bye\n' >"$tmp/startup"
printf 'init pin\ndcalc\nmaxn / 1\nbye\n' >"$tmp/analysis"
for n in ${*:-10000 100000 1000000}; do
  for shape in ${SHAPES:-levels flat hier}; do
    python3 "$here/gen-netlist.py" "$n" "$tmp/$shape$n" "$shape"
    for run in startup analysis; do
      /usr/bin/time -f "%U %S %M" -o "$tmp/$run.usage" "$VELQUOR/com/cellfit" top \
        "$VELQUOR/pcd" "$tmp/$shape$n" <"$tmp/$run" >"$tmp/$run.out" 2>&1
    done
    grep -q "all delay calculated" "$tmp/analysis.out"
    paste "$tmp/startup.usage" "$tmp/analysis.usage" | awk -v n="$n" -v s="$shape" '{
      t = ($4 + $5) - ($1 + $2); if (t < 0.001) t = 0.001;
      printf "%-5s %8d cells  analysis %7.2f s cpu  %10.0f cells/s  start-up %6.2f s  %6.0f MB\n",
        s, n, t, n / t, $1 + $2, $6 / 1024 }'
    rm -rf "$tmp/$shape$n"
  done
done
