#!/bin/sh
# Gates per second of polarfix on flat designs: a chain of 10^5 gates and inverters, and random
# mixed cells (gen-designs.py) of the sizes MIXED (default 10^4, 10^5, 4*10^5 and 10^6), each
# the minimum user time of RUNS runs (default 3). With BASE=<another polarfix binary> the two builds run alternately on
# each design, so that both see the same load; a run is stopped after LIMIT seconds (600).
#   sh bench-polarfix-sizes.sh <polarfix binary>
set -e
here=$(cd "$(dirname "$0")" && pwd)
new=${1:?give the polarfix binary}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/polarfix-sizes.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
one() {  # binary design -> user seconds, or "-" when stopped
  mkdir -p "$tmp/out"
  if /usr/bin/time -f "%U" -o "$tmp/time" timeout "${LIMIT:-600}" "$1" top "$2" -w "$tmp/out" \
       </dev/null >/dev/null 2>"$tmp/err"; then
    cat "$tmp/time"
  else
    echo -
  fi
  rm -rf "$tmp/out"
}
best() {  # times... -> the smallest, "-" when every run was stopped
  printf '%s\n' "$@" | grep -v '^-$' | sort -n | head -n 1 | grep . || echo -
}
rate() {  # label gates seconds
  if [ "$3" = - ]; then
    printf '%-28s %7d gates   did not finish in %s s\n' "$1" "$2" "${LIMIT:-600}"
  else
    awk -v l="$1" -v n="$2" -v t="$3" 'BEGIN { s = t < 0.01 ? 0.01 : t;
      printf "%-28s %7d gates  %8.2f s  %10.0f gates/s\n", l, n, t, n / s }'
  fi
}
design() {  # label kind n
  python3 "$here/gen-designs.py" "$2" "$3" "$tmp/d" 1
  gates=$(grep -c "def-comp" "$tmp/d/top.nld")
  new_times= base_times=
  for _ in $(seq "${RUNS:-3}"); do
    new_times="$new_times $(one "$new" "$tmp/d")"
    [ -n "${BASE:-}" ] && base_times="$base_times $(one "$BASE" "$tmp/d")"
  done
  rate "$1" "$gates" "$(best $new_times)"
  [ -n "${BASE:-}" ] && rate "$1 (BASE)" "$gates" "$(best $base_times)"
  rm -rf "$tmp/d"
}
design "flat chain 10^5" nld 100000
for n in ${MIXED:-10000 100000 400000 1000000}; do
  design "flat mixed $n" mixed "$n"
done
