#!/bin/sh
# Prolog engine benchmarks: naive reverse, a deterministic recursion with arithmetic (naive
# Fibonacci) and a backtracking search (every solution of the queens problem), each in logical
# inferences per second (goals called, builtins and cuts included); then deep recursion, a
# failure-driven loop over a large fact base, lookups in it by first argument and many
# distinct atoms. Prints the time of each and the engine's own memory-use lines; where SWI-Prolog
# is installed, the first three then side by side with it. VELQUOR names the install root.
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
nrev_ms=$ms
echo "    naive reverse: $(( rounds * 100 * 496 * 1000 / ms )) logical inferences per second"
# The machine's own work, free of the timing noise of a shared host: instructions per naive
# reverse (100 of them, start-up subtracted), where valgrind is installed.
if command -v valgrind >/dev/null 2>&1; then
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$prolog" -mem n "$@" </dev/null 2>&1 \
      >/dev/null | sed -n 's/.*refs: *//p' | tr -d ,
  }
  cp "$here/nrev.pl" nrev1.pl
  echo ":- run(1)." >>nrev1.pl
  per_run=$(( ($(instructions nrev1.pl) - $(instructions empty.pl)) / 100 ))
  echo "    naive reverse: $per_run instructions per run, $(( per_run / 496 )) per logical inference"
fi

# Goals of fib(N): 2 for a base (the call and its cut), else 4 (the call, two sub1, plus) and
# those of fib(N-1) and fib(N-2).
fib_rounds=${FIB_ROUNDS:-20} fib_depth=${FIB_DEPTH:-24}
cp "$here/fib.pl" fib.pl
echo ":- run($fib_rounds, $fib_depth)." >>fib.pl
run "fibonacci of $fib_depth x $fib_rounds" n fib.pl
fib_goals=$(awk -v n="$fib_depth" 'BEGIN { a = 2; b = 2; for (i = 2; i <= n; i++) { c = 4 + a + b; a = b; b = c }; print (n < 2 ? 2 : b) }')
ms=$((elapsed_ms - base_ms)); [ "$ms" -gt 0 ] || ms=1
fib_ms=$ms
echo "    fibonacci: $(( fib_rounds * fib_goals * 1000 / ms )) logical inferences per second"

# 8 queens: every placement is found; one round calls 108,185 goals.
queens_rounds=${QUEENS_ROUNDS:-100}
cp "$here/queens.pl" queens.pl
echo ":- run($queens_rounds, 8)." >>queens.pl
run "8 queens, every solution x $queens_rounds" n queens.pl
ms=$((elapsed_ms - base_ms)); [ "$ms" -gt 0 ] || ms=1
queens_ms=$ms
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

# Side by side with SWI-Prolog where it is installed (SWIPL names the command; a benchmark peer,
# never a dependency): the same three workloads in standard Prolog (standard/), timed the same
# way, each time with the peer's own start-up subtracted. A ratio above 1 means ours is faster.
swipl=${SWIPL:-swipl}
command -v "$swipl" >/dev/null 2>&1 || exit 0
# peer FILE GOAL: runs the goal after loading the file; elapsed milliseconds in peer_ms.
peer() {
  t0=$(now)
  "$swipl" -q -g "$2" -t halt "$1" </dev/null >/dev/null 2>&1 || echo "    ($swipl failed on $2)"
  t1=$(now)
  peer_ms=$(( (t1 - t0) / 1000000 ))
}
: >peer_empty.pl
peer peer_empty.pl true
peer_base=$peer_ms
# side NAME OURS_MS FILE GOAL
side() {
  peer "$here/standard/$3" "$4"
  ms=$((peer_ms - peer_base)); [ "$ms" -gt 0 ] || ms=1
  awk -v name="$1" -v ours="$2" -v peer="$(basename "$swipl")" -v theirs="$ms" 'BEGIN {
    printf "    %s: ours %d ms, %s %d ms, speed ratio %.2f\n", name, ours, peer, theirs, theirs / ours
  }'
}
echo "beside $($swipl --version 2>/dev/null | head -n 1):"
side "naive reverse" "$nrev_ms" nrev.pl "run($rounds)"
side "fibonacci" "$fib_ms" fib.pl "run($fib_rounds, $fib_depth)"
side "queens" "$queens_ms" queens.pl "run($queens_rounds, 8)"
