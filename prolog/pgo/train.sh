#!/bin/sh
# The training run of the profiling build of the engine: the kind of work the suite's Prolog
# programs do (the vorn translator on a generated design, and the engine's benchmarks at small
# sizes). The counts it leaves beside the profiling objects then go beside the objects of the
# optimized library, whose compiles read them from there.
#   train.sh <prolog-train> <train-object-dir> <use-object-dir> <source-root> <stamp>
set -eu
prolog=$1 train=$2 use=$3 src=$4 stamp=$5
bench=$src/prolog/bench
work=$(dirname "$stamp")/run
rm -rf "$work"
mkdir -p "$work/com" "$use"
cp "$src/prolog/prg_blt.pl" "$work/com/"
find "$train" -name '*.gcda' -exec rm -f {} +
cd "$work"

# run NAME MODEL FILE...: one run of the top level; a failed run stops the build.
run() {
  name=$1 model=$2
  shift 2
  if ! VELQUOR=$work "$prolog" -mem "$model" "$@" </dev/null >"$name.log" 2>&1; then
    echo "train.sh: the training run $name failed; see $work/$name.log" >&2
    exit 1
  fi
}

sh "$src/vorn/bench/gen-design.sh" 3000 >design.vorn
printf ":- atom_value_set(file_name, 'design.vorn'), atom_value_set(mode_flg, sim).\n" >set.pl
run translator n set.pl "$src/vorn/vorn_trns.pl" "$src/vorn/vorntrns.pl"

{ cat "$bench/nrev.pl"; echo ':- run(10).'; } >nrev.pl
run nrev n nrev.pl
{ cat "$bench/fib.pl"; echo ':- run(5, 18).'; } >fib.pl
run fib n fib.pl
{ cat "$bench/queens.pl"; echo ':- run(3, 8).'; } >queens.pl
run queens n queens.pl
{ cat "$bench/deep.pl"; echo ':- down(20000).'; } >deep.pl
run deep n deep.pl
awk 'BEGIN {
  for (i = 0; i < 5000; i++) printf "fact(%d, v%d).\n", i, i % 97
  print "fail :- equal(0, 1)."
  print "scan :- fact(_, _), fail."
  print "scan."
  print "look(0) :- !."
  print "look(N) :- fact(N, _), sub1(N, M), look(M)."
  print ":- scan, look(4999)."
}' >facts.pl
run facts n facts.pl
awk 'BEGIN { for (i = 0; i < 5000; i++) printf "a(atom_%d_%x).\n", i, i * 2654435761 % 4294967296 }' >atoms.pl
run atoms n atoms.pl

rm -f "$use"/*.gcda
find "$train" -name '*.gcda' -exec cp {} "$use/" \;
touch "$stamp"
