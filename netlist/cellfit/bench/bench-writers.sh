#!/bin/sh
# Times cellfit's EDIF and BLIF writers and netbridge on a generated flat netlist (10^6 cells
# unless sizes are given): each figure is the processor time of a run that writes, less that
# of a run that only loads the design, so that the reading does not count. ABC's reading and
# writing of the BLIF written is timed beside it, as the peer figure. Each run counts with the
# least processor time of three.
#   VELQUOR=<install root> sh bench-writers.sh [sizes...]
set -e
: "${VELQUOR:?set VELQUOR to the install root}"
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/writers-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

# Processor time (user + system) of a run, in seconds, the least of three (other work on the
# machine only adds): cpu <input> <command...>
cpu() {
  input=$1
  shift
  : >usages
  for i in 1 2 3; do
    /usr/bin/time -f "%U %S" -o usage "$@" <"$input" >/dev/null 2>&1 || echo "  ($* failed)" >&2
    cat usage >>usages
  done
  awk 'NR == 1 || $1 + $2 < best { best = $1 + $2 } END { printf "%.2f", best }' usages
}

for n in ${*:-1000000}; do
  python3 "$here/gen-netlist.py" "$n" "d$n" flat
  mkdir -p out
  printf 'bye\n' >load
  printf 'edif top.edf\nbye\n' >edif
  printf 'blif out\nbye\n' >blif
  base=$(cpu load "$VELQUOR/com/cellfit" top "$VELQUOR/pcd" "d$n")
  edif=$(cpu edif "$VELQUOR/com/cellfit" top "$VELQUOR/pcd" "d$n")
  blif=$(cpu blif "$VELQUOR/com/cellfit" top "$VELQUOR/pcd" "d$n")
  bridge=$(cpu load "$VELQUOR/com/netbridge" top "$VELQUOR/pcd" "d$n")
  abc=$(cpu load berkeley-abc -c "read out/top.blif; write abc.blif")
  echo "flat $n cells (processor seconds)"
  echo "  load only            $base"
  awk -v b="$base" -v e="$edif" -v l="$blif" -v g="$bridge" -v a="$abc" 'BEGIN {
    printf "  edif written         %.2f (run %.2f)\n", e - b, e
    printf "  blif written         %.2f (run %.2f)\n", l - b, l
    printf "  netbridge whole run  %.2f\n", g
    printf "  abc read+write blif  %.2f\n", a }'
  rm -rf "d$n" out top.edf top.edf2 abc.blif
done
