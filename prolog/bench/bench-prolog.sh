#!/bin/sh
# Prolog engine benchmarks: naive reverse, a deterministic recursion with arithmetic (naive
# Fibonacci) and a backtracking search (every solution of the queens problem), each in logical
# inferences per second (goals called, builtins and cuts included); then deep recursion, a
# failure-driven loop over a large fact base, lookups in it by first argument and many
# distinct atoms. Prints the time of each and the engine's own memory-use lines. VELQUOR names
# the install root.
set -e
here=$(cd "$(dirname "$0")" && pwd)
prolog=${VELQUOR:?VELQUOR must name the install root}/com/prolog
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-prolog.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s%N; }
# run NAME MODEL FILE...: runs the top level, prints the elapsed milliseconds and memory lines.
run() {
  name=$1 model=$2; shift 2
  t0=$(now)
  "$prolog" -mem "$model" "$@" </dev/null >out.txt 2>/dev/null
  t1=$(now)
  elapsed_ms=$(( (t1 - t0) / 1000000 ))
  echo "$name: ${elapsed_ms} ms (model $model)"
  grep -E '^(!! local|done!!|atom area)' out.txt | sort | uniq -c | sed 's/^/    /'
}

# Start-up cost, subtracted from the naive reverse time.
: >empty.pl
run "start-up" n empty.pl
base_ms=$elapsed_ms

rounds=${NREV_ROUNDS:-1000}
cp "$here/nrev.pl" nrev.pl
echo ":- run($rounds)." >>nrev.pl
run "naive reverse x $((rounds * 100))" n nrev.pl
ms=$((elapsed_ms - base_ms)); [ "$ms" -gt 0 ] || ms=1
lips=$(( rounds * 100 * 496 * 1000 / ms ))
echo "    naive reverse: $lips logical inferences per second"

# Goals of fib(N): 2 for a base (the call and its cut), else 4 (the call, two sub1, plus) and
# those of fib(N-1) and fib(N-2).
fib_rounds=${FIB_ROUNDS:-20} fib_depth=${FIB_DEPTH:-24}
cp "$here/fib.pl" fib.pl
echo ":- run($fib_rounds, $fib_depth)." >>fib.pl
run "fibonacci of $fib_depth x $fib_rounds" n fib.pl
fib_goals=$(awk -v n="$fib_depth" 'BEGIN { a = 2; b = 2; for (i = 2; i <= n; i++) { c = 4 + a + b; a = b; b = c }; print (n < 2 ? 2 : b) }')
ms=$((elapsed_ms - base_ms)); [ "$ms" -gt 0 ] || ms=1
echo "    fibonacci: $(( fib_rounds * fib_goals * 1000 / ms )) logical inferences per second"

# 8 queens: every placement is found; one round calls 108,185 goals.
queens_rounds=${QUEENS_ROUNDS:-100}
cp "$here/queens.pl" queens.pl
echo ":- run($queens_rounds, 8)." >>queens.pl
run "8 queens, every solution x $queens_rounds" n queens.pl
ms=$((elapsed_ms - base_ms)); [ "$ms" -gt 0 ] || ms=1
echo "    queens: $(( queens_rounds * 108185 * 1000 / ms )) logical inferences per second"

cp "$here/deep.pl" deep.pl
echo ":- down(${DEEP_DEPTH:-300000})." >>deep.pl
run "deep recursion" l deep.pl

facts=${FACTS:-100000}
awk -v n="$facts" 'BEGIN {
  for (i = 0; i < n; i++) printf "fact(%d, v%d).\n", i, i % 97
  print "fail :- equal(0, 1)."
  print "scan :- fact(_, _), fail."
  print "scan."
  print "loop(0) :- !."
  print "loop(N) :- scan, sub1(N, M), loop(M)."
  print ":- loop(20)."
}' >facts.pl
run "failure-driven loop over $facts facts x 20" l facts.pl

# Every fact looked up once by its first argument: the first-argument index finds each at once.
awk -v n="$facts" 'BEGIN {
  for (i = 0; i < n; i++) printf "fact(%d, v%d).\n", i, i % 97
  print "look(0) :- !."
  print "look(N) :- fact(N, _), sub1(N, M), look(M)."
  printf ":- look(%d).\n", n - 1
}' >lookup.pl
run "lookup by first argument, each of $facts facts" l lookup.pl

atoms=${ATOMS:-40000}
awk -v n="$atoms" 'BEGIN { for (i = 0; i < n; i++) printf "a(atom_%d_%x).\n", i, i * 2654435761 % 4294967296 }' >atoms.pl
run "$atoms distinct atoms" l atoms.pl
