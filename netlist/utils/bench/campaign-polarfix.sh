#!/bin/sh
# Proof campaign of polarfix: random designs of every shape (gen-random.py), each run with no
# option, -f and -a. Every run must end with status 0, its result must have the logic function
# of its input (ABC's cec through tests/support/nld-cec.sh, registers cut at their names), and
# the inverter count it prints last must be the number of inverters in the design it leaves.
#   campaign-polarfix.sh POLARFIX [first-seed [count [size]]]
# Defaults: seeds 1 to 300, 300 cells per design. The cell library is NLD_LIB (default: the
# suite's library in the source tree). Prints one line per failing run and a summary; exits 1
# when a run failed, 77 when python3 or berkeley-abc is missing.
set -u
command -v python3 >/dev/null && command -v berkeley-abc >/dev/null ||
  { echo "python3 or berkeley-abc is missing: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../../../tests/support
NLD_LIB=${NLD_LIB:-$here/../../cellfit/library}
export NLD_LIB
bin=$1
case "$bin" in /*) ;; *) bin=$PWD/$bin ;; esac
first=${2:-1} count=${3:-300} size=${4:-300}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/polarfix-campaign.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
inverters() {  # dirs... -> inverter instances of the flattened design
  python3 "$support/nld2blif.py" -c -L "$NLD_LIB" top "$@" | awk '$1 == "inv-" { n = $2 } END { print n + 0 }'
}
fail=0 runs=0
seed=$first
while [ "$seed" -lt $((first + count)) ]; do
  d=$tmp/d
  rm -rf "$d"
  shape=$(python3 "$here/gen-random.py" "$seed" "$size" "$d")
  for opts in "" "-f" "-a"; do
    runs=$((runs + 1))
    rm -rf "$tmp/out" && mkdir "$tmp/out"
    what="seed $seed ($shape) size $size options '$opts'"
    timeout "${LIMIT:-120}" "$bin" $opts top "$d" -w "$tmp/out" </dev/null >/dev/null 2>"$tmp/err"
    status=$?
    if [ $status != 0 ]; then
      echo "FAILED: $what: status $status: $(tail -n 1 "$tmp/err")"; fail=1; continue
    fi
    proof=$(sh "$support/nld-cec.sh" top "$d" "$tmp/out:$d" 2>&1)
    [ "$proof" = equivalent ] || { echo "NOT EQUIVALENT: $what"; echo "$proof" | head -5; fail=1; }
    printed=$(tail -n 1 "$tmp/err" | awk '{ print $3 }')
    if grep -q "^Start to write NLD files" "$tmp/err"; then left=$(inverters "$tmp/out" "$d")
    else left=$(inverters "$d"); fi
    [ "$printed" = "$left" ] || { echo "COUNT: $what: printed $printed, the result has $left"; fail=1; }
  done
  seed=$((seed + 1))
done
echo "$runs runs on $count designs of $size cells: $([ $fail = 0 ] && echo "all proved" || echo "FAILURES above")"
exit $fail
