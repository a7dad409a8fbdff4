#!/usr/bin/env bash
# Round trip PLA -> lorin -> out_blifs -> ABC's cec against the PLA itself, once per flow:
# the two-level form (in_pla1, prefact), the decomposition (in_pla) and the decomposition of
# the functions of a network already built (in_pla, resynthesis).
#
#   abc_roundtrip.sh <lorin> <pla>... [--large <pla>...]
#
# The PLAs after --large take only the two-level form and the run under the CPU limit, which
# keeps the test quick.
# Skips (status 77) when ABC is not installed; it is looked up as berkeley-abc, then abc.
set -u
lorin=$1
shift
abc=$(command -v berkeley-abc || command -v abc || true)
[ -n "$abc" ] || { echo "abc_roundtrip: ABC is not installed; skipped"; exit 77; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/lorin-abc.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
fail=0
flows=("unveil_expert 2\nin_pla1 %s.pla\nprefact" "in_pla %s.pla" "in_pla %s.pla\nresynthesis"
  "in_pla %s.pla")
# The last run has a CPU limit of one second: a decomposition that the limit cuts short is
# finished in direct form and must still be whole.
limits=("" "" "" "-t 1")
large=0
for pla in "$@"; do
  [ "$pla" = --large ] && { large=1; continue; }
  name=$(basename "$pla" .pla)
  cp "$pla" "$tmp/$name.pla"
  # cec pairs inputs and outputs by name: a PLA without .ilb/.ob gets the names lorin gives
  # such signals (X1.. and F1..), in a copy that only ABC reads. ABC reads a row on one line:
  # rows that the file wraps over several lines are joined in that copy.
  awk -f "$(dirname "$0")/pla_for_abc.awk" "$tmp/$name.pla" "$tmp/$name.pla" >"$tmp/$name.named.pla"
  for k in "${!flows[@]}"; do
    flow=${flows[$k]}
    [ $large = 1 ] && [ "$k" != 0 ] && [ -z "${limits[$k]}" ] && continue
    # shellcheck disable=SC2059
    label=$(printf "$flow" x | tr '\n' ' ' | sed 's/ x\.pla//g')${limits[$k]:+ ${limits[$k]}}
    # shellcheck disable=SC2059
    (cd "$tmp" && printf "verbose off\n$flow\nout_blifs %s.blif\nbye\n" "$name" "$name" |
      "$lorin" ${limits[$k]} -f /dev/stdin >"$name.log" 2>&1) || {
      # A slow build may reach the limit while still reading: that run ends, as it should.
      if [ -n "${limits[$k]}" ] && grep -q "Time Over" "$tmp/$name.log"; then
        echo "$name ($label): limit reached before the decomposition"; continue
      fi
      echo "$name ($label): lorin failed"; cat "$tmp/$name.log"; fail=1; continue; }
    out=$(cd "$tmp" && "$abc" -c "cec $name.named.pla $name.blif" 2>&1)
    if grep -q "Networks are equivalent" <<<"$out"; then
      echo "$name ($label): equivalent"
    else
      echo "$name ($label): NOT equivalent"; echo "$out"; fail=1
    fi
  done
done
exit $fail
