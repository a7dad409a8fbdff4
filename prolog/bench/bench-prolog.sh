#!/bin/sh
# Prolog engine benchmarks: naive reverse (logical inferences per second), deep recursion, a
# failure-driven loop over a large fact base and many distinct atoms. Prints the time of each
# and the engine's own memory-use lines. VELQUOR names the install root.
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

atoms=${ATOMS:-40000}
awk -v n="$atoms" 'BEGIN { for (i = 0; i < n; i++) printf "a(atom_%d_%x).\n", i, i * 2654435761 % 4294967296 }' >atoms.pl
run "$atoms distinct atoms" l atoms.pl
