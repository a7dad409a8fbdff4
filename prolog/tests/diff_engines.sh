#!/usr/bin/env bash
# Runs the same Prolog work on two install roots and reports every difference in the whole
# outputs: the end-to-end cases of the programs that run the engine, and a batch of random
# programs from gen_programs.py.
#   diff_engines.sh <old-root> <new-root> [seed] [count]
# E2E=0 leaves the end-to-end cases out. Exit status 1 when any output differs.
set -u
old=$(cd "$1" && pwd) new=$(cd "$2" && pwd)
seed=${3:-1} count=${4:-200}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/diff-engines.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0

# Each root runs the cases in a copy of the case tree with UPDATE=1, which rewrites the expected
# outputs from the run; the two copies are then compared whole.
for side in old new; do
  [ "${E2E:-1}" = 0 ] && break
  root=$old; [ $side = new ] && root=$new
  mkdir -p "$work/$side/tests"
  cp -R "$repo/tests/e2e" "$work/$side/tests/"
  cp -R "$repo/examples" "$work/$side/"
  mkdir -p "$work/$side/prolog/tests"
  cp "$here/gen_programs.py" "$work/$side/prolog/tests/"
  for case in "$work/$side"/tests/e2e/{prolog,prolog_io,vorn_trns,vorn_edit,vorn_tokens,kairo2}/*/; do
    [ -f "$case/cmd" ] && UPDATE=1 "$repo/tests/e2e/run-case" "$root" "$case" >/dev/null 2>&1
  done
done
if [ "${E2E:-1}" != 0 ] && ! diff -r "$work/old/tests" "$work/new/tests"; then
  echo "DIFF in the e2e cases"; status=1
fi

# Random programs: the whole standard output and status of each, per engine, JOBS at a time
# (default: the processor count). A program still running after TIMEOUT seconds (default 20) on
# both engines is not compared, and is named.
python3 "$here/gen_programs.py" --seed "$seed" --count "$count" --out "$work/rand"
cd "$work/rand"
run_one() {
  f=$1
  for side in old new; do
    root=$old; [ $side = new ] && root=$new
    VELQUOR=$root timeout "${TIMEOUT:-20}" "$root/com/prolog" -mem n "$f" </dev/null >"$f.$side" 2>&1
    echo "status $?" >>"$f.$side"
  done
}
export old new
export -f run_one
ls rand-*.pl | xargs -P "${JOBS:-$(nproc 2>/dev/null || echo 2)}" -I{} bash -c 'run_one "$1"' _ {}
for f in rand-*.pl; do
  if grep -q '^status 124' "$f.old" && grep -q '^status 124' "$f.new"; then
    echo "timeout $f (not compared)"
  elif ! cmp -s "$f.old" "$f.new"; then
    echo "DIFF random $f"; diff "$f.old" "$f.new" | head -20; status=1
  fi
done
exit $status
