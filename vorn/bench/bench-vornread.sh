#!/bin/sh
# vornread of a generated design (10,000 lines by default): prints the lines per second of the
# whole command and the engine's share of its time (the translator run by the engine alone,
# with the records going to the builtin's stub instead of the design model).
#   VELQUOR=<install root> sh bench-vornread.sh [LINES] [RUNS]
set -e
: "${VELQUOR:?VELQUOR must name the install root}"
lines=${1:-10000}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vornbench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
sh "$here/gen-design.sh" "$lines" >design.vorn
n=$(wc -l <design.vorn)
printf ":- atom_value_set(file_name, 'design.vorn'), atom_value_set(mode_flg, sim).\n" >set.pl
now() { date +%s%N; }
# Best of the runs, in nanoseconds.
best() {
  b=0
  i=0
  while [ $i -lt "$runs" ]; do
    t0=$(now); "$@" >/dev/null 2>&1 || true; t1=$(now)
    d=$((t1 - t0)); if [ $b -eq 0 ] || [ $d -lt $b ]; then b=$d; fi
    i=$((i + 1))
  done
  echo $b
}
startup=$(best sh -c 'echo bye | "$VELQUOR/com/kairo2"')
read=$(best sh -c 'echo "vornread design.vorn" | "$VELQUOR/com/kairo2"')
engine=$(best "$VELQUOR/com/prolog" -mem n -i "$VELQUOR/com/kai2_n.img" set.pl "$VELQUOR/com/vorntrns.pl")
engine_start=$(best "$VELQUOR/com/prolog" -mem n -i "$VELQUOR/com/kai2_n.img")
vornread=$((read - startup))
translate=$((engine - engine_start))
echo "lines: $n"
echo "vornread: $((vornread / 1000000)) ms, $((n * 1000000000 / vornread)) lines/s"
echo "engine (translator alone): $((translate / 1000000)) ms, $((translate * 100 / vornread))% of vornread"
