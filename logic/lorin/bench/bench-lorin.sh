#!/usr/bin/env bash
# Runs lorin's two-level flow (in_pla1, prefact, out_blifs) on every PLA of pla-mcnc.
#
#   bench-lorin.sh [bench-dir]
#
# bench-dir (or VELQUOR_BENCH) holds pla-mcnc/; the default is ../shared/bench beside the
# repository. lorin comes from $VELQUOR/com (default: the repository's install/). One line per
# file: inputs, outputs, gates and connections after prefactoring, user CPU seconds; files that
# lorin refuses (more than 31 inputs, rows it cannot read) are marked with lorin's message.
[ -n "$BASH_VERSION" ] || exec bash "$0" "$@"
set -u
root=$(cd "$(dirname "$0")/../../.." && pwd)
data=${1:-${VELQUOR_BENCH:-$root/../shared/bench}}
lorin=${VELQUOR:-$root/install}/com/lorin
[ -x "$lorin" ] || { echo "bench-lorin: $lorin is missing (build and install first)" >&2; exit 1; }
[ -d "$data/pla-mcnc" ] || { echo "bench-lorin: no pla-mcnc/ under $data" >&2; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/bench-lorin.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
printf '%-14s %4s %4s %7s %7s %8s\n' file in out gates cons cpu-s
for f in "$data"/pla-mcnc/*.pla; do
  name=$(basename "$f" .pla)
  inputs=$(awk '$1 == ".i" { print $2; exit }' "$f")
  outputs=$(awk '$1 == ".o" { print $2; exit }' "$f")
  printf 'verbose off\nunveil_expert 2\nin_pla1 %s\nprefact\nprint_cost\nout_blifs %s/out.blif\nbye\n' \
    "$f" "$tmp" >"$tmp/s.scr"
  TIMEFORMAT='%3U'
  { time "$lorin" -t 600 -f "$tmp/s.scr" >"$tmp/out" 2>"$tmp/err"; } 2>"$tmp/time"
  status=$?
  if [ $status -ne 0 ]; then
    printf '%-14s %4s %4s refused: %s\n' "$name" "$inputs" "$outputs" "$(grep -v '^\[Warning\|^Supervisor' "$tmp/err" | tr -s '\n' ' ' | cut -c1-60)"
    continue
  fi
  gates=$(sed -n 's/^##cost  #Gates \([0-9]*\),.*/\1/p' "$tmp/out" | tail -1)
  cons=$(sed -n 's/.*Connections \([0-9]*\)$/\1/p' "$tmp/out" | tail -1)
  printf '%-14s %4s %4s %7s %7s %8s\n' "$name" "$inputs" "$outputs" "$gates" "$cons" "$(cat "$tmp/time")"
done
