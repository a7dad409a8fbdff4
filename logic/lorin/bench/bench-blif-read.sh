#!/usr/bin/env bash
# Times lorin's BLIF reader (in_blif with its clean-up) on random flat models of growing size.
#
#   bench-blif-read.sh [sizes...]     (default: 1000 10000 100000)
#
# lorin comes from $VELQUOR/com (default: the repository's install/). One line per size:
# gates asked, gates left after the clean-up, user CPU seconds and peak memory. With COUNT=1
# each size is also run once under valgrind's callgrind, which adds the instructions executed
# per gate asked: a figure that the machine's load and its caches do not change, so that the
# growth of the work itself can be told from that of the time (about fifty times slower).
[ -n "$BASH_VERSION" ] || exec bash "$0" "$@"
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
lorin=${VELQUOR:-$root/install}/com/lorin
[ -x "$lorin" ] || { echo "bench-blif-read: $lorin is missing (build and install first)" >&2; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/bench-blif.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
[ $# -gt 0 ] || set -- 1000 10000 100000
count=${COUNT:-0}
if [ "$count" = 1 ] && ! command -v valgrind >/dev/null; then
  echo "bench-blif-read: valgrind is missing: no instruction counts" >&2
  count=0
fi
if [ "$count" = 1 ]; then
  printf '%-8s %8s %8s %8s %12s\n' gates left cpu-s max-MB instr/gate
else
  printf '%-8s %8s %8s %8s\n' gates left cpu-s max-MB
fi
for n in "$@"; do
  python3 "$here/blif_gen.py" "$n" >"$tmp/m.blif"
  printf 'verbose off\nin_blif %s/m.blif\nprint_cost\nbye\n' "$tmp" >"$tmp/s.scr"
  /usr/bin/time -f '%U %M' -o "$tmp/time" "$lorin" -f "$tmp/s.scr" >"$tmp/out" 2>"$tmp/err" ||
    { echo "$n: lorin failed: $(tail -1 "$tmp/err")"; continue; }
  left=$(sed -n 's/^##cost  #Gates \([0-9]*\),.*/\1/p' "$tmp/out" | tail -1)
  read -r cpu mem <"$tmp/time"
  if [ "$count" = 1 ]; then
    valgrind --tool=callgrind --callgrind-out-file="$tmp/cg" "$lorin" -f "$tmp/s.scr" \
      >/dev/null 2>"$tmp/cg-err" || { echo "$n: lorin failed under valgrind"; continue; }
    instr=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$tmp/cg")
    printf '%-8s %8s %8s %8d %12d\n' "$n" "$left" "$cpu" $((mem / 1024)) $((instr / n))
  else
    printf '%-8s %8s %8s %8d\n' "$n" "$left" "$cpu" $((mem / 1024))
  fi
done
