#!/bin/sh
# Times cellfit's restructuring commands on generated netlists: each command on 10^5 cells
# (flat, with two inputs tied to constant cells, or hierarchical for the hierarchy commands), and
# rm with its constant propagation on 10^6 cells as well. A run that only starts up is timed
# beside each command's run; the difference, in processor time, is the command's. Targets: each
# command under 1 s on 10^5 cells, rm under 5 s on 10^6.
#   VELQUOR=<install root> sh bench-edit.sh [sizes...]
set -e
: "${VELQUOR:?set VELQUOR to the install root}"
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/cellfit-edit.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cpu() {  # design dir, command lines: processor seconds of the run
  printf "$2\nbye\n" >"$tmp/script"
  /usr/bin/time -f "%U %S" -o "$tmp/usage" "$VELQUOR/com/cellfit" top "$VELQUOR/pcd" "$1" \
    <"$tmp/script" >"$tmp/out" 2>&1 || { tail -3 "$tmp/out"; exit 1; }
  awk '{ print $1 + $2 }' "$tmp/usage"
}
# Ties two inputs of the flat design to constant cells, so that rm has constants to propagate.
constants() {
  python3 - "$1/top.nld" <<'PY'
import sys
path = sys.argv[1]
text = open(path).read()
text = text.replace("(def-module top\n", "(def-module top\n  (def-comp high- hc)\n  (def-comp low- lc)\n", 1)
text = text.replace("(def-net i0 ", "(def-net hc.out ", 1).replace("(def-net i1 ", "(def-net lc.nout ", 1)
open(path, "w").write(text)
PY
}
report() {  # cells, command, seconds of the command run, seconds of start-up alone, target
  awk -v n="$1" -v c="$2" -v t="$3" -v s="$4" -v goal="$5" 'BEGIN {
    d = t - s; if (d < 0) d = 0;
    printf "%8d cells  %-22s %7.2f s cpu  (target %s s: %s)\n", n, c, d, goal, d < goal ? "met" : "MISSED" }'
}
for n in ${*:-100000 1000000}; do
  python3 "$here/gen-netlist.py" "$n" "$tmp/flat" flat
  constants "$tmp/flat"
  base=$(cpu "$tmp/flat" "")
  report "$n" rm "$(cpu "$tmp/flat" rm)" "$base" "$([ "$n" -ge 1000000 ] && echo 5 || echo 1)"
  [ "$n" -ge 1000000 ] && { rm -rf "$tmp/flat"; continue; }
  for c in "insg VDD" polarfix "opt_gs 1" "pad -all" "encia 6" "inv o0"; do
    report "$n" "$c" "$(cpu "$tmp/flat" "$c")" "$base" 1
  done
  python3 "$here/gen-netlist.py" "$n" "$tmp/hier" hier
  base=$(cpu "$tmp/hier" "")
  for c in flat "diss b5" "disc block" "make t t\nencs t b1 b2 b3" "dise"; do
    report "$n" "$(printf "$c" | tr '\n' ';')" "$(cpu "$tmp/hier" "$c")" "$base" 1
  done
  rm -rf "$tmp/flat" "$tmp/hier"
done
