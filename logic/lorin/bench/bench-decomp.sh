#!/usr/bin/env bash
# lorin's decomposition (in_pla) against ABC on a folder of PLAs.
#
#   bench-decomp.sh <pla-dir> [cpu-limit-seconds]
#
# Per file: lorin's gates, connections and levels (print_cost), the AIG node count of its BLIF
# after ABC's strash, the AIG node count ABC reaches itself from the PLA with strash and
# its resyn2 script (balance, rewrite, refactor, balance, rewrite, rewrite -z, balance,
# refactor -z, rewrite -z, balance: the aliases need an abc.rc), and both user CPU times. lorin comes from
# $VELQUOR/com (default: the repository's install/), ABC is berkeley-abc or abc. Files that
# lorin refuses are marked with its message; the last line sums the files that both finished.
# ABC does not take a "-" in the output part of a row as a don't-care, so on PLAs that have
# such rows it builds a different, fully specified function: those lines do not compare alike.
[ -n "$BASH_VERSION" ] || exec bash "$0" "$@"
set -u
[ $# -ge 1 ] || { echo "usage: bench-decomp.sh <pla-dir> [cpu-limit-seconds]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
data=$1
limit=${2:-120}
lorin=${VELQUOR:-$root/install}/com/lorin
abc=$(command -v berkeley-abc || command -v abc || true)
[ -x "$lorin" ] || { echo "bench-decomp: $lorin is missing (build and install first)" >&2; exit 1; }
[ -n "$abc" ] || { echo "bench-decomp: ABC is not installed" >&2; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/bench-decomp.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
TIMEFORMAT='%3U'
printf '%-10s %6s %6s %4s %8s %8s %8s %8s\n' file gates cons lev lorin-aig abc-aig lorin-s abc-s
tg=0 tc=0 tl=0 ta=0 tb=0 tt=0 tu=0 n=0
for f in "$data"/*.pla; do
  name=$(basename "$f" .pla)
  printf 'verbose off\nin_pla %s\nprint_cost\nout_blifs %s/out.blif\nbye\n' "$f" "$tmp" >"$tmp/s.scr"
  rm -f "$tmp/out.blif"
  { time "$lorin" -t "$limit" -f "$tmp/s.scr" >"$tmp/out" 2>"$tmp/err"; } 2>"$tmp/time"
  if [ $? -ne 0 ] || [ ! -s "$tmp/out.blif" ]; then
    printf '%-10s refused: %s\n' "$name" "$(grep -hv '^\[Warning\|^Supervisor' "$tmp/err" "$tmp/out" | tail -2 | tr -s '\n' ' ' | cut -c1-70)"
    continue
  fi
  lt=$(cat "$tmp/time")
  over=$(grep -q 'Time Over' "$tmp/out" && echo '*' || true)
  gates=$(sed -n 's/^##cost  #Gates \([0-9]*\),.*Logic Level \([0-9]*\).*/\1/p' "$tmp/out" | tail -1)
  lev=$(sed -n 's/^##cost  #Gates .*Logic Level \([0-9]*\).*/\1/p' "$tmp/out" | tail -1)
  cons=$(sed -n 's/.*Connections \([0-9]*\)$/\1/p' "$tmp/out" | tail -1)
  la=$("$abc" -c "read $tmp/out.blif; strash; print_stats" 2>&1 | sed -n 's/.* and = *\([0-9]*\).*/\1/p')
  awk -f "$here/../tests/pla_for_abc.awk" "$f" "$f" >"$tmp/in.pla"
  { time "$abc" -c "read $tmp/in.pla; strash; balance; rewrite; refactor; balance; rewrite; rewrite -z; balance; refactor -z; rewrite -z; balance; print_stats" \
      >"$tmp/abc" 2>&1; } 2>"$tmp/atime"
  aa=$(sed -n 's/.* and = *\([0-9]*\).*/\1/p' "$tmp/abc")
  at=$(cat "$tmp/atime")
  printf '%-10s %6s %6s %4s %8s %8s %8s %8s\n' "$name$over" "$gates" "$cons" "$lev" "$la" "$aa" "$lt" "$at"
  if [ -n "$la" ] && [ -n "$aa" ]; then
    tg=$((tg + gates)) tc=$((tc + cons)) tl=$((tl + lev)) ta=$((ta + la)) tb=$((tb + aa)) n=$((n + 1))
    tt=$(awk -v a="$tt" -v b="$lt" 'BEGIN { print a + b }')
    tu=$(awk -v a="$tu" -v b="$at" 'BEGIN { print a + b }')
  fi
done
printf '%-10s %6s %6s %4s %8s %8s %8s %8s\n' "total($n)" "$tg" "$tc" "$tl" "$ta" "$tb" "$tt" "$tu"
echo "(* the CPU limit cut the decomposition short; the rest is in direct two-level form)"
