#!/usr/bin/env bash
# Runs vectora's test generation on ISCAS-85 circuits and checks every result independently.
#   bench-iscas85.sh [vectora] [bench-dir] [pcd-dir] [circuit...]
# For each <circuit>.bench: converts it (bench2nld.py), generates and verifies a TPD file
# (vectora, vectora_verify, tpdread), and checks the patterns with tpdcheck.py. One line a
# circuit: vectora's ratio over its own fault list, the checker's collapsed coverage, the
# pattern count and the wall time of vectora. Named circuits limit the run to them. The exit
# status is 1 when a file is not verified clean by tpdread or the checker refuses it.
set -u
here=$(cd "$(dirname "$0")" && pwd)
vectora=${1:-vectora}
bench_dir=${2:-/work/shared/bench/iscas85}
pcd_dir=${3:-${VELQUOR:+$VELQUOR/pcd}}
case $vectora in */*) vectora=$(cd "$(dirname "$vectora")" && pwd)/$(basename "$vectora") ;; esac
[ -n "$pcd_dir" ] && pcd_dir=$(cd "$pcd_dir" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/iscas85.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
status=0
printf '%-8s %-22s %-28s %-10s %s\n' circuit vectora checker patterns seconds
shift 3 2>/dev/null || set --
benches=()
if [ $# -gt 0 ]; then
  for c in "$@"; do benches+=("$bench_dir/$c.bench"); done
else
  benches=("$bench_dir"/*.bench)
fi
for bench in "${benches[@]}"; do
  c=$(basename "$bench" .bench)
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
  printf '%-8s %-22s %-28s %-10s %s%s\n' "$c" "${ratio:-?}% $total" "${cov:-?}% $faults collapsed" \
    "${pats:-?}" "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')" "$([ "$clean" = 1 ] || echo '  tpdread NOT clean')"
done
exit $status
