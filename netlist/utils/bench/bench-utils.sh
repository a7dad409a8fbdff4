#!/bin/sh
# Times cellxlate and netimport on generated designs of 10^4, 10^5 and 10^6 instances, and
# polarfix on flat designs (POLARFIX_SIZES, default 2000 and 10000 instances), and prints
# instances per second and the peak memory.
#   VELQUOR=<install root> sh bench-utils.sh [sizes...]
set -e
: "${VELQUOR:?set VELQUOR to the install root}"
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/utils-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
run() {  # program, instances, command...
  prog=$1 n=$2
  shift 2
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$tmp/mem" "$@" </dev/null >/dev/null 2>"$tmp/err" || { cat "$tmp/err"; exit 1; }
  end=$(date +%s.%N)
  awk -v p="$prog" -v n="$n" -v a="$start" -v b="$end" -v m="$(cat "$tmp/mem")" \
    'BEGIN { t = b - a; printf "%-9s %8d instances  %7.2f s  %10.0f instances/s  %6.0f MB\n", p, n, t, n / t, m / 1024 }'
}
for n in ${*:-10000 100000 1000000}; do
  mkdir -p "$tmp/out"
  python3 "$here/gen-designs.py" hsl "$n" "$tmp/big.hsl"
  run cellxlate "$n" "$VELQUOR/com/cellxlate" "$tmp/big.hsl" "$tmp/out"
  python3 "$here/gen-designs.py" edif "$n" "$tmp/big.edf"
  run netimport "$n" "$VELQUOR/com/netimport" -f "$tmp/big.edf" -d "$tmp/out"
  rm -rf "$tmp/out" "$tmp/big.hsl" "$tmp/big.edf"
done
# polarfix on flat designs of nand--2 gates and inverters (bench-polarfix.sh and
# bench-polarfix-sizes.sh have more designs).
for n in ${POLARFIX_SIZES:-2000 10000}; do
  python3 "$here/gen-designs.py" nld "$n" "$tmp/nld"
  mkdir -p "$tmp/nld/out"
  run polarfix "$n" "$VELQUOR/com/polarfix" top "$tmp/nld" -w "$tmp/nld/out"
  rm -rf "$tmp/nld"
done
