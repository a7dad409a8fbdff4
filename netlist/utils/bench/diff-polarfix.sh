#!/bin/sh
# Differential check of two polarfix builds: random designs of every shape (gen-random.py),
# each run with no option, -f and -a, must give the same messages and the same written files
# byte for byte (for a change that must keep the results; campaign-polarfix.sh proves them).
#   diff-polarfix.sh REF NEW [first-seed [count [size]]]
# Defaults: seeds 1 to 40, 300 cells per design. A run is stopped after LIMIT seconds (120); a
# design on which the reference does not finish is reported and not compared.
set -e
command -v python3 >/dev/null || { echo "python3 is missing: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
ref=$1 new=$2
shift
abs() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
new=$(abs "$new")
ref=$(abs "$ref")
first=${2:-1} count=${3:-40} size=${4:-300}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/polarfix-diff.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# run <binary> <where> <options...>: the run's stderr, status and written files, in <where>.
run() {
  bin=$1 where=$2
  shift 2
  mkdir -p "$where/out"
  (cd "$where" && timeout "${LIMIT:-120}" "$bin" "$@" top d -w out </dev/null >/dev/null 2>err
   echo "status $?" >>err)
}
one() {  # seed size options...: compares the two builds' runs
  seed=$1 n=$2
  shift 2
  rm -rf "$tmp/new" "$tmp/ref"
  mkdir -p "$tmp/new" "$tmp/ref"
  g="$tmp/gen/$seed-$n"
  [ -d "$g" ] || python3 "$here/gen-random.py" "$seed" "$n" "$g" >/dev/null
  cp -r "$g" "$tmp/new/d"
  cp -r "$g" "$tmp/ref/d"
  run "$new" "$tmp/new" "$@"
  run "$ref" "$tmp/ref" "$@"
  if grep -q "^status 124" "$tmp/ref/err"; then  # the reference never ends on some designs
    echo "reference did not finish in ${LIMIT:-120} s: seed $seed size $n options '$*'"
    grep -q "^status 124" "$tmp/new/err" && { echo "  nor did the new build"; return 1; }
    return 0
  fi
  if ! diff -r "$tmp/ref" "$tmp/new" >"$tmp/diff"; then
    echo "DIFFERENT: seed $seed size $n options '$*'"
    head -20 "$tmp/diff"
    return 1
  fi
}
fail=0
seed=$first
while [ "$seed" -lt $((first + count)) ]; do
  for opts in "" "-f" "-a"; do
    one "$seed" "$size" $opts || fail=1
  done
  seed=$((seed + 1))
done
[ $fail = 0 ] && echo "same on $count designs"
exit $fail
