#!/usr/bin/env bash
# Runs prime on every PLA file of the benchmark sets and checks each answer.
#
#   bench-prime.sh [bench-dir]
#
# bench-dir (or VELQUOR_BENCH) holds pla-mcnc/ and pla-berkeley/; the default is ../shared/bench
# beside the repository. prime comes from $VELQUOR/com (default: the repository's install/),
# the test tools placonv and covercheck from $BUILD (default: build/). PRIME_TIMEOUT is prime's
# time-out option without the "-t" (default v10: ten seconds of user CPU time; a file that runs
# into it is answered with the fallback cover and marked "timeout").
#
# One line per file: inputs, outputs, cubes in (the on-set rows), cubes out, input literals out,
# CPU seconds of prime (user + system), and whether the answer is equivalent to the file within
# its don't-care set, as covercheck (not prime) finds it; "timeout" marks a fallback answer.
#
# PRIME_REFERENCE names a file of reference cube counts, one "file count" a line (file as in the
# first column, e.g. pla-berkeley/newxcpla1; "#" starts a comment): each line then also shows
# that count, a "+" where prime's answer has more cubes, and the total compares the files that
# have one. No such counts come with the repository.
[ -n "$BASH_VERSION" ] || exec bash "$0" "$@"
set -u
root=$(cd "$(dirname "$0")/../../.." && pwd)
data=${1:-${VELQUOR_BENCH:-$root/../shared/bench}}
build=${BUILD:-build}
[[ $build = /* ]] || build=$root/$build
prime=${VELQUOR:-$root/install}/com/prime
tools=$build/synth/twolevel
limit=${PRIME_TIMEOUT:-v10}
for t in "$prime" "$tools/placonv" "$tools/covercheck"; do
  [ -x "$t" ] || { echo "bench-prime: $t is missing (build and install first)" >&2; exit 1; }
done
[ -d "$data/pla-mcnc" ] || { echo "bench-prime: no pla-mcnc/ under $data" >&2; exit 1; }
reference=${PRIME_REFERENCE:-}
declare -A ref=()
if [ -n "$reference" ]; then
  [ -r "$reference" ] || { echo "bench-prime: cannot read $reference" >&2; exit 1; }
  while read -r key count _; do
    [[ -z $key || $key = \#* ]] && continue
    [[ $count =~ ^[0-9]+$ ]] || { echo "bench-prime: $reference: no count for $key" >&2; exit 1; }
    ref[$key]=$count
  done <"$reference"
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/bench-prime.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT

refcol() { [ -n "$reference" ] && printf ' %9s' "$1"; }
printf '%-22s %4s %4s %7s %7s' file in out cubes-in cubes-out
refcol reference
printf ' %8s %8s %s\n' literals cpu-s equivalent
n=0 ok=0 late=0 sum_in=0 sum_out=0 sum_lit=0 sum_cpu=0 ref_n=0 ref_ours=0 ref_sum=0 ref_over=0
for f in "$data"/pla-mcnc/* "$data"/pla-berkeley/*; do
  [ -f "$f" ] || continue
  name=$(basename "$(dirname "$f")")/$(basename "$f")
  if ! "$tools/placonv" to-cover "$f" >"$tmp/in" 2>"$tmp/conv"; then
    printf '%-22s unreadable: %s\n' "$name" "$(cat "$tmp/conv")"
    continue
  fi
  TIMEFORMAT='%3U %3S'
  { time "$prime" "-t$limit" "$tmp/in" >"$tmp/ans" 2>"$tmp/log"; } 2>"$tmp/time"
  read -r user sys <"$tmp/time"
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
  inputs=$(awk 'NR == 1 { print NF - 2; exit }' "$tmp/in")
  outputs=$(awk 'NR == 1 { print $NF; exit }' "$tmp/in")
  cubes_in=$(awk -F'= ' '/F-cover/ { split($2, a, " "); print a[1]; exit }' "$tmp/log")
  check=$("$tools/covercheck" "$f" "$tmp/ans")
  cubes_out=$(sed -n 's/.*cubes=\([0-9]*\).*/\1/p' <<<"$check")
  literals=$(sed -n 's/.*literals=\([0-9]*\).*/\1/p' <<<"$check")
  equivalent=$(sed -n 's/.*equivalent=\([a-z]*\).*/\1/p' <<<"$check")
  note=
  grep -q 'Timer Expired' "$tmp/log" && { note=' timeout'; late=$((late + 1)); }
  mark=-
  if [ -n "${ref[$name]:-}" ]; then
    mark=${ref[$name]}
    ref_n=$((ref_n + 1)) ref_sum=$((ref_sum + mark)) ref_ours=$((ref_ours + ${cubes_out:-0}))
    if [ "${cubes_out:-0}" -gt "$mark" ]; then
      ref_over=$((ref_over + 1))
      mark=$mark+
    fi
  fi
  printf '%-22s %4s %4s %7s %7s' "$name" "$inputs" "$outputs" "$cubes_in" "${cubes_out:-?}"
  refcol "$mark"
  printf ' %8s %8s %s%s\n' "${literals:-?}" "$cpu" "${equivalent:-error}" "$note"
  n=$((n + 1))
  [ "$equivalent" = yes ] && ok=$((ok + 1))
  sum_in=$((sum_in + ${cubes_in:-0}))
  sum_out=$((sum_out + ${cubes_out:-0}))
  sum_lit=$((sum_lit + ${literals:-0}))
  sum_cpu=$(awk -v a="$sum_cpu" -v b="$cpu" 'BEGIN { printf "%.2f", a + b }')
done
printf '%-22s %4s %4s %7s %7s' "total ($n files)" - - "$sum_in" "$sum_out"
refcol -
printf ' %8s %8s %s\n' "$sum_lit" "$sum_cpu" "$ok/$n equivalent, $late timed out"
if [ -n "$reference" ]; then
  echo "files with a reference count: $ref_n; cubes there: $ref_ours against $ref_sum;" \
    "$ref_over with more cubes"
fi
[ "$ok" = "$n" ]
