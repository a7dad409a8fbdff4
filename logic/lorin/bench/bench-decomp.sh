#!/usr/bin/env bash
# lorin's decomposition (in_pla) and its transductions against ABC on a folder of PLAs.
#
#   bench-decomp.sh <pla-dir> [cpu-limit-seconds]
#
# Per file: lorin's gates, connections and levels (print_cost) after in_pla, and again after
# in_pla followed by the transductions of $LORIN_OPT (default: sgs, condis, gm, pruning, each
# in_pla run and each optimized run under the CPU limit), the AIG node count of both BLIFs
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
opt=${LORIN_OPT:-sgs condis gm pruning}
lorin=${VELQUOR:-$root/install}/com/lorin
abc=$(command -v berkeley-abc || command -v abc || true)
[ -x "$lorin" ] || { echo "bench-decomp: $lorin is missing (build and install first)" >&2; exit 1; }
[ -n "$abc" ] || { echo "bench-decomp: ABC is not installed" >&2; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/bench-decomp.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
TIMEFORMAT='%3U'
aig() { "$abc" -c "read $1; strash; print_stats" 2>&1 | sed -n 's/.* and = *\([0-9]*\).*/\1/p'; }
# lorin_run <script-lines>: runs lorin; sets gates cons lev t over (empty gates when refused).
lorin_run() {
  printf 'verbose off\nin_pla %s\n%s\nprint_cost\nout_blifs %s/out.blif\nbye\n' "$f" "$1" "$tmp" >"$tmp/s.scr"
  rm -f "$tmp/out.blif"
  { time "$lorin" -t "$limit" -f "$tmp/s.scr" >"$tmp/out" 2>"$tmp/err"; } 2>"$tmp/time"
  local status=$?
  gates=
  if [ $status -ne 0 ] || [ ! -s "$tmp/out.blif" ]; then return; fi
  t=$(cat "$tmp/time")
  over=$(grep -q 'Time Over' "$tmp/out" && echo '*' || true)
  gates=$(sed -n 's/^##cost  #Gates \([0-9]*\),.*/\1/p' "$tmp/out" | tail -1)
  lev=$(sed -n 's/^##cost  #Gates .*Logic Level \([0-9]*\).*/\1/p' "$tmp/out" | tail -1)
  cons=$(sed -n 's/.*Connections \([0-9]*\)$/\1/p' "$tmp/out" | tail -1)
  la=$(aig "$tmp/out.blif")
}
printf '%-10s %5s %5s %3s %6s | %5s %5s %3s %6s | %6s | %7s %7s %7s\n' file gates cons lev aig \
  gates cons lev aig abc-aig in_pla-s opt-s abc-s
printf '%-10s %-23s | %-23s |\n' '' '   after in_pla' "   after $opt"
tg=0 tc=0 tl=0 ta=0 og=0 oc=0 ol=0 oa=0 tb=0 tt=0 to=0 tu=0 n=0
for f in "$data"/*.pla; do
  name=$(basename "$f" .pla)
  lorin_run ""
  if [ -z "$gates" ]; then
    printf '%-10s refused: %s\n' "$name" "$(grep -hv '^\[Warning\|^Supervisor' "$tmp/err" "$tmp/out" | tail -2 | tr -s '\n' ' ' | cut -c1-70)"
    continue
  fi
  g1=$gates c1=$cons l1=$lev a1=$la t1=$t o1=$over
  lorin_run "$(tr ' ' '\n' <<<"$opt")"
  [ -n "$gates" ] || { gates=- cons=- lev=- la=- t=- over=!; }
  awk -f "$here/../tests/pla_for_abc.awk" "$f" "$f" >"$tmp/in.pla"
  { time "$abc" -c "read $tmp/in.pla; strash; balance; rewrite; refactor; balance; rewrite; rewrite -z; balance; refactor -z; rewrite -z; balance; print_stats" \
      >"$tmp/abc" 2>&1; } 2>"$tmp/atime"
  aa=$(sed -n 's/.* and = *\([0-9]*\).*/\1/p' "$tmp/abc")
  at=$(cat "$tmp/atime")
  printf '%-10s %5s %5s %3s %6s | %5s %5s %3s %6s | %6s | %7s %7s %7s\n' "$name$o1" "$g1" "$c1" "$l1" "$a1" \
    "$gates$over" "$cons" "$lev" "$la" "$aa" "$t1" "$t" "$at"
  if [ -n "$a1" ] && [ -n "$aa" ] && [ "$la" != - ]; then
    tg=$((tg + g1)) tc=$((tc + c1)) tl=$((tl + l1)) ta=$((ta + a1)) tb=$((tb + aa)) n=$((n + 1))
    og=$((og + gates)) oc=$((oc + cons)) ol=$((ol + lev)) oa=$((oa + la))
    tt=$(awk -v a="$tt" -v b="$t1" 'BEGIN { print a + b }')
    to=$(awk -v a="$to" -v b="$t" 'BEGIN { print a + b }')
    tu=$(awk -v a="$tu" -v b="$at" 'BEGIN { print a + b }')
  fi
done
printf '%-10s %5s %5s %3s %6s | %5s %5s %3s %6s | %6s | %7s %7s %7s\n' "total($n)" "$tg" "$tc" "$tl" "$ta" \
  "$og" "$oc" "$ol" "$oa" "$tb" "$tt" "$to" "$tu"
echo "(* the CPU limit cut the run short: the rest of the decomposition is in direct two-level form,"
echo " or the transductions stopped where they were; ! the optimized run failed)"
