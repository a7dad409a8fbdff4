#!/bin/sh
# The largest flat design each memory model reads: one module of N 32-bit wires, each written
# by one operation over earlier ones (N operations, N + 3 names, 2N + 5 lines). Prints, per
# model, the largest N found (to within 2%) and the area that runs out just above it.
#   VELQUOR=<install root> sh model-capacity.sh [MODELS...]
set -e
: "${VELQUOR:?VELQUOR must name the install root}"
models=${*:-sss ss s n m l ll lll}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vorncap.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
gen() {
  awk -v n="$1" 'BEGIN {
    printf "module flat;\n  input a, b : 32;\n  output y : 32;\n"
    for (i = 0; i < n; i++) printf "  wire w%d : 32;\n", i
    printf "  w0 := a + b;\n"
    for (i = 1; i < n; i++) {
      j = int(i / 2)
      if (i % 3 == 0) printf "  w%d := w%d + w%d;\n", i, i - 1, j
      else if (i % 3 == 1) printf "  w%d := w%d ^ b;\n", i, i - 1
      else printf "  w%d := w%d & w%d;\n", i, i - 1, j
    }
    printf "  y := w%d;\nend\n", n - 1 }' >flat.vorn
}
# 0 when a design of N operations reads on model $2.
fits() {
  gen "$1"
  printf 'vornread flat.vorn -mem %s\n' "$2" | "$VELQUOR/com/kairo2" >out 2>err
}
for m in $models; do
  lo=0 hi=1000
  while fits $hi "$m"; do lo=$hi; hi=$((hi * 2)); done
  while [ $((hi - lo)) -gt $((lo / 50 + 1)) ]; do
    mid=$(((lo + hi) / 2))
    if fits $mid "$m"; then lo=$mid; else hi=$mid; fi
  done
  fits $hi "$m" || true
  why=$(grep -e 'is full' out | head -1)
  echo "$m: $lo operations ($why)"
done
