#!/bin/sh
# Cost of the kairo2 command loop: a script of 100,000 echo lines, run from standard input and
# as a nested script, and the same number of commands through if blocks. Target: about one
# second each on a current machine (the loop adds no noticeable cost per command).
set -e
: "${VELQUOR:?VELQUOR must name the install root}"
kairo2="$VELQUOR/com/kairo2"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/bench-kairo2.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
: >"$tmp/kairo2.rc"
awk 'BEGIN { for (i = 0; i < 100000; i++) printf "echo line %d of the benchmark script\n", i }' \
  >"$tmp/echo.k"
awk 'BEGIN { for (i = 0; i < 25000; i++) printf "if %%B1\necho then %d\nelse\necho no\nendif\n", i }' \
  >"$tmp/if.k"
run() {
  label=$1
  shift
  start=$(date +%s.%N)
  HOME="$tmp" "$@" >/dev/null 2>"$tmp/err" || { cat "$tmp/err"; exit 1; }
  end=$(date +%s.%N)
  awk -v l="$label" -v s="$start" -v e="$end" 'BEGIN { printf "%s %.3f s\n", l, e - s }'
}
run "100000 echo lines from standard input:" sh -c "\"$kairo2\" <\"$tmp/echo.k\""
run "100000 echo lines as a nested script:  " sh -c "echo 'listen $tmp/echo.k' | \"$kairo2\""
run "25000 if/else blocks (125000 lines):   " sh -c "\"$kairo2\" <\"$tmp/if.k\""
