#!/bin/sh
# Simulation speed of kairo beside kairo2 on one generated design of 10,000 32-bit operations
# (a chain fed back through a register, so every step evaluates all of them): each program
# translates it, installs it and runs STEPS steps; the time of the same session with no step
# is taken off, so the figures are the steps alone (CPU time, best of three). Target: kairo at
# least as fast as kairo2.
set -e
: "${VELQUOR:?VELQUOR must name the install root}"
steps=${STEPS:-200}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/bench-kairo.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
: >kairo2.rc
awk 'BEGIN { n = 10000
  printf "module flat;\n  input b : 32;\n  output y : 32;\n  reg r : 32 = 0;\n"
  for (i = 0; i < n; i++) printf "  wire w%d : 32;\n", i
  printf "  w0 := r + b;\n"
  for (i = 1; i < n; i++) {
    j = int(i / 2)
    if (i % 3 == 0) printf "  w%d := w%d + w%d;\n", i, i - 1, j
    else if (i % 3 == 1) printf "  w%d := w%d ^ b;\n", i, i - 1
    else printf "  w%d := w%d | w%d;\n", i, i - 1, j
  }
  printf "  r := w%d;\n  y := r;\nend\n", n - 1 }' >flat.vorn
session() { # program, step command, steps
  printf 'vornread flat.vorn -mem ll\ninstall flat /\nreport off\nset b X9abcdef0\nhold b\n%s%s\nprint "y=%%X\\n" y\n' \
    "$2" "$3"
}
# CPU seconds (user and system) of one session: steady under a loaded machine, unlike the
# wall clock. The best of three runs counts.
seconds() { # program, script
  best=""
  for run in 1 2 3; do
    HOME="$tmp" /usr/bin/time -f '%U %S' -o "$2.time" "$VELQUOR/com/$1" <"$2" >"$2.out" 2>"$2.err" ||
      { cat "$2.err"; exit 1; }
    t=$(awk '{ printf "%.3f", $1 + $2 }' "$2.time")
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  echo "$best"
}
for p in kairo kairo2; do
  [ $p = kairo ] && cmd='forward +' || cmd='fwd +'
  session $p "$cmd" 0 >$p.0
  session $p "$cmd" "$steps" >$p.n
  t0=$(seconds $p $p.0)
  tn=$(seconds $p $p.n)
  awk -v p=$p -v a="$t0" -v b="$tn" -v n="$steps" \
    'BEGIN { printf "%-6s %d steps of 10000 operations: %.3f s (%.2f ms a step)\n", p, n, b - a, (b - a) * 1000 / n }'
  grep 'y=' $p.n.out
done
