#!/bin/sh
# Runs vectora's test generation on ISCAS-85 circuits and checks every result independently.
#   bench-iscas85.sh [vectora] [bench-dir] [pcd-dir] [circuit...]
# Defaults: $VELQUOR/com/vectora (else vectora on PATH), $ISCAS85_DIR (else the circuits kept
# with the tests), $VELQUOR/pcd (else the suite's cell library).
# For each <circuit>.bench: converts it (bench2nld.py), generates and verifies a TPD file
# (vectora, vectora_verify, tpdread), and checks the patterns with tpdcheck.py. One line a
# circuit: vectora's ratio over its own fault list, the checker's collapsed coverage, the
# published maximum (the collapsed faults that are testable at all: the others are proven
# redundant), the pattern count and the wall time of vectora; a last line sums the times.
# Named circuits limit the run to them. The exit status is 1 when a file is not verified clean
# by tpdread or the checker refuses it, and with REQUIRE_MAXIMUM=1 in the environment also when
# a circuit stays below its maximum.
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
default_vectora=vectora
[ -n "${VELQUOR:-}" ] && default_vectora=$VELQUOR/com/vectora
default_bench=${ISCAS85_DIR:-$here/../tests/data/iscas85}
default_pcd=$top/netlist/cellfit/library
[ -n "${VELQUOR:-}" ] && [ -d "$VELQUOR/pcd" ] && default_pcd=$VELQUOR/pcd
vectora=${1:-$default_vectora}
bench_dir=${2:-$default_bench}
pcd_dir=${3:-$default_pcd}
[ $# -ge 3 ] && shift 3 || set --
case $vectora in */*) vectora=$(cd "$(dirname "$vectora")" && pwd)/$(basename "$vectora") ;; esac
pcd_dir=$(cd "$pcd_dir" && pwd) || exit 2
work=$(mktemp -d "${TMPDIR:-/tmp}/iscas85.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
if [ $# -eq 0 ]; then
  for b in "$bench_dir"/*.bench; do set -- "$@" "$(basename "$b" .bench)"; done
fi
# Collapsed faults and redundant ones among them, as published for the set.
maximum() {
  case $1 in
    c17) echo 22 0 ;; c432) echo 524 4 ;; c499) echo 758 8 ;; c880) echo 942 0 ;;
    c1355) echo 1574 8 ;; c1908) echo 1879 9 ;; c2670) echo 2747 117 ;; c3540) echo 3428 137 ;;
    c5315) echo 5350 59 ;; c6288) echo 7744 34 ;; c7552) echo 7550 131 ;; *) echo 0 0 ;;
  esac
}
status=0
total_seconds=0
printf '%-8s %-22s %-28s %-16s %-10s %s\n' circuit vectora checker maximum patterns seconds
for c in "$@"; do
  bench=$bench_dir/$c.bench
  python3 "$here/bench2nld.py" "$bench" "$work/$c.nld" "$work/$c.map" || { status=1; continue; }
  start=$(date +%s.%N)
  (cd "$work" && printf 'vectora\nvectora_verify %s.tpd\ntpdread %s.tpd\nbye\n' "$c" "$c" |
     PCD="$pcd_dir" "$vectora" "nldread $c.nld" >"$c.log" 2>&1)
  end=$(date +%s.%N)
  ratio=$(grep -o 'detection ratio = *[0-9.]* %' "$work/$c.log" | tail -1 | grep -o '[0-9.]*')
  total=$(grep -o 'total_test_set *= [0-9]* ([0-9]*)' "$work/$c.log" | tail -1 | sed 's/.*= //')
  clean=$(grep -c 'tpd_no_effect  = 0' "$work/$c.log")
  check=$(python3 "$here/tpdcheck.py" "$bench" "$work/$c.map" "$work/$c.tpd") || status=1
  [ "$clean" = 1 ] || status=1
  cov=$(echo "$check" | grep -o 'coverage=[0-9.]*' | cut -d= -f2)
  faults=$(echo "$check" | grep -o 'detected=[0-9]*' | cut -d= -f2)/$(echo "$check" | grep -o 'faults=[0-9]*' | cut -d= -f2)
  pats=$(echo "$check" | grep -o 'patterns=[0-9]*' | cut -d= -f2)
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
  note=""
  [ "$clean" = 1 ] || note="  tpdread NOT clean"
  m=$(maximum "$c")
  all=${m% *} redundant=${m#* }
  best=?
  if [ "$all" -gt 0 ]; then
    best=$(awk -v a="$all" -v r="$redundant" 'BEGIN { printf "%.2f%% %d", 100 * (a - r) / a, a - r }')
    if [ "${faults%/*}" != $((all - redundant)) ]; then
      note="$note  below the maximum"
      [ "${REQUIRE_MAXIMUM:-0}" = 1 ] && status=1
    fi
  fi
  total_seconds=$(awk -v a="$total_seconds" -v b="$seconds" 'BEGIN { printf "%.2f", a + b }')
  printf '%-8s %-22s %-28s %-16s %-10s %s%s\n' "$c" "${ratio:-?}% $total" "${cov:-?}% $faults collapsed" \
    "$best" "${pats:-?}" "$seconds" "$note"
done
printf '%-8s %-22s %-28s %-16s %-10s %s\n' all "" "" "" "" "$total_seconds"
exit $status
