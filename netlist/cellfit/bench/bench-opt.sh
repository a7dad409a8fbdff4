#!/bin/sh
# Times opt on generated designs with a growing number of failing load constraints (inverters
# that each drive one load more than they may): a run that times the design is timed beside one
# that also optimizes it, and the difference is opt. Prints the failures repaired per second, so
# that its growth with the number of failures shows.
#   VELQUOR=<install root> sh bench-opt.sh [failures...]
set -e
: "${VELQUOR:?set VELQUOR to the install root}"
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/cellfit-opt.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
printf 'init pin\ndcalc\nbye\n' >"$tmp/timing"
printf 'init pin\ndcalc\nopt\nbye\n' >"$tmp/opt"
for f in ${*:-1000 2000 4000 8000 16000}; do
  python3 "$here/gen-netlist.py" $((f * 7)) "$tmp/d" fanout
  for run in timing opt; do
    /usr/bin/time -f "%U %S %M" -o "$tmp/$run.usage" "$VELQUOR/com/cellfit" top "$VELQUOR/pcd" \
      "$tmp/d" <"$tmp/$run" >"$tmp/$run.out" 2>&1
  done
  repaired=$(grep -c "replaced to" "$tmp/opt.out" || true)
  paste "$tmp/timing.usage" "$tmp/opt.usage" | awk -v f="$f" -v r="$repaired" '{
    t = ($4 + $5) - ($1 + $2); if (t < 0.001) t = 0.001;
    printf "%6d failures  %6d cells  %6d repaired  opt %6.2f s cpu  %9.0f failures/s  %5.0f MB\n",
      f, f * 7, r, t, f / t, $6 / 1024 }'
  rm -rf "$tmp/d"
done
