#!/bin/sh
# Times polarfix on generated flat designs and prints instances per second: a chain of nand--2
# gates with an inverter between each two (one component that grows move by move), and random
# designs of every cell family (gates, exclusive ORs, registers, tristate buses, constants).
#   VELQUOR=<install root> sh bench-polarfix.sh [sizes...]      (default 10000 20000 40000)
# POLARFIX=<binary> times another build instead. With BASE=<another polarfix binary> each design
# is also run through that one, and the written module and messages must be the same bytes.
set -e
: "${VELQUOR:?set VELQUOR to the install root}"
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/polarfix-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
new=${POLARFIX:-$VELQUOR/com/polarfix}
run() {  # label, instances, options...
  label=$1 n=$2
  shift 2
  mkdir -p "$tmp/out"
  /usr/bin/time -f "%U %M" -o "$tmp/time" "$new" "$@" top "$tmp/d" -w "$tmp/out" </dev/null >/dev/null 2>"$tmp/err" ||
    { cat "$tmp/err"; exit 1; }
  awk -v l="$label" -v n="$n" '{ t = $1 < 0.01 ? 0.01 : $1;
    printf "polarfix %-7s %7d instances  %7.2f s  %9.0f instances/s  %5.0f MB\n", l, n, $1, n / t, $2 / 1024 }' "$tmp/time"
  tail -n 1 "$tmp/err"
  if [ -n "${BASE:-}" ]; then
    mkdir -p "$tmp/base"
    "$BASE" "$@" top "$tmp/d" -w "$tmp/base" </dev/null >/dev/null 2>"$tmp/base-err" || true
    sed 's#/base/#/out/#' "$tmp/base-err" | cmp -s - "$tmp/err" && cmp -s "$tmp/base/top.nld" "$tmp/out/top.nld" ||
      { echo "different from $BASE: $label $n $*"; exit 1; }
    rm -rf "$tmp/base"
  fi
  rm -rf "$tmp/out"
}
for n in ${*:-10000 20000 40000}; do
  python3 "$here/gen-designs.py" nld "$n" "$tmp/d"
  run chain "$n"
  rm -rf "$tmp/d"
  python3 "$here/gen-designs.py" mixed "$n" "$tmp/d" 1
  run mixed "$n"
  run mixed-a "$n" -a
  rm -rf "$tmp/d"
done
