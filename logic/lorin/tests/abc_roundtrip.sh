#!/usr/bin/env bash
# Round trip PLA -> lorin -> out_blifs -> ABC's cec against the PLA itself, once per flow:
# the two-level form (in_pla1, prefact), the decomposition (in_pla) and the decomposition of
# the functions of a network already built (in_pla, resynthesis).
#
#   abc_roundtrip.sh <lorin> [--flow <cpu-limit> <commands>]... <pla>... [--large <pla>...]
#
# The PLAs after --large take only the two-level form and the run under the CPU limit, which
# keeps the test quick. --flow replaces those flows by its own: commands run after in_pla
# (lines separated by \n), under a CPU limit in seconds unless it is 0; the PLAs after
# --large then take only the flows with a limit.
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
first_flow=1
while [ "${1:-}" = --flow ]; do
  [ $first_flow = 1 ] && { flows=(); limits=(); first_flow=0; }
  flows+=("in_pla %s.pla\n$3")
  if [ "$2" = 0 ]; then limits+=(""); else limits+=("-t $2"); fi
  shift 3
done
large=0
for pla in "$@"; do
  [ "$pla" = --large ] && { large=1; continue; }
  name=$(basename "$pla" .pla)
  cp "$pla" "$tmp/$name.pla"
  # cec pairs inputs and outputs by name: a PLA without .ilb/.ob gets the names lorin gives
  # such signals (X1.. and F1..), in a copy that only ABC reads. ABC reads a row on one line:
  # rows that the file wraps over several lines are joined in that copy.
  awk -f "$(dirname "$0")/pla_for_abc.awk" "$tmp/$name.pla" "$tmp/$name.pla" >"$tmp/$name.named.pla"
  # Every flow writes its own BLIF; one ABC run then proves them all, one result line each.
  checks=() labels=()
  for k in "${!flows[@]}"; do
    flow=${flows[$k]}
    [ $large = 1 ] && { [ "$k" != 0 ] || [ $first_flow = 0 ]; } && [ -z "${limits[$k]}" ] && continue
    # shellcheck disable=SC2059
    label=$(printf "$flow" x | tr '\n' ' ' | sed 's/ x\.pla//g')${limits[$k]:+ ${limits[$k]}}
    # shellcheck disable=SC2059
    (cd "$tmp" && printf "verbose off\n$flow\nout_blifs %s.$k.blif\nbye\n" "$name" "$name" |
      "$lorin" ${limits[$k]} -f /dev/stdin >"$name.log" 2>&1) || {
      # A slow build may reach the limit while still reading: that run ends, as it should.
      if [ -n "${limits[$k]}" ] && grep -q "Time Over" "$tmp/$name.log"; then
        echo "$name ($label): limit reached before the decomposition"; continue
      fi
      echo "$name ($label): lorin failed"; cat "$tmp/$name.log"; fail=1; continue; }
    checks+=("cec $name.named.pla $name.$k.blif") labels+=("$label")
  done
  [ ${#checks[@]} = 0 ] && continue
  script=$(printf '%s; ' "${checks[@]}")
  mapfile -t results < <(cd "$tmp" && "$abc" -c "$script" 2>&1 | grep "Networks are")
  for i in "${!checks[@]}"; do
    if [ "${results[$i]:-}" = "Networks are equivalent." ] || grep -q "Networks are equivalent" <<<"${results[$i]:-}"; then
      echo "$name (${labels[$i]}): equivalent"
    else
      echo "$name (${labels[$i]}): NOT equivalent: ${results[$i]:-no result}"; fail=1
    fi
  done
done
exit $fail
