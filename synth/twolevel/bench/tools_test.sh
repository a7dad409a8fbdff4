#!/bin/sh
# Checks the benchmark tools on a small PLA: conversion both ways and the equivalence verdicts.
#   tools_test.sh <dir of placonv and covercheck>
set -u
tools=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/plabench.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
fail=0
check() {  # name, expected file, got file
  if ! cmp -s "$2" "$3"; then echo "--- $1 differs"; diff "$2" "$3"; fail=1; fi
}
# Three inputs, two outputs: f0 = a b + c (a b' c don't care), f1 = a' ; the second row runs
# over two lines and the last carries a comment.
cat >"$tmp/f.pla" <<'PLA'
# a small function
.i 3
.o 2
.p 4
11- 10
--1
 10
101 -0
0-- 01 # f1
.e
PLA
cat >"$tmp/want.cov" <<'COV'
# 2 2 2 2
01 01 11 10
11 11 01 10
10 11 11 01
@
01 10 01 10
@
@
COV
"$tools/placonv" to-cover "$tmp/f.pla" >"$tmp/got.cov"
check to-cover "$tmp/want.cov" "$tmp/got.cov"
# A minimal answer: f0 = a b + c, f1 = a'.
printf '# 2 2 2 2\n01 01 11 10\n11 11 01 10\n10 11 11 01\n@\n@\n@\n' >"$tmp/good"
echo "cubes=3 literals=4 equivalent=yes" >"$tmp/want.good"
"$tools/covercheck" "$tmp/f.pla" "$tmp/good" >"$tmp/got.good" || { echo "--- good answer refused"; fail=1; }
check covercheck-good "$tmp/want.good" "$tmp/got.good"
# Using the don't-care point is allowed: f0 = a + c would also take a b' c' (not allowed).
printf '# 2 2 2 2\n01 11 11 10\n11 11 01 10\n10 11 11 01\n@\n@\n@\n' >"$tmp/bad"
if "$tools/covercheck" "$tmp/f.pla" "$tmp/bad" >"$tmp/got.bad"; then echo "--- bad answer accepted"; fail=1; fi
# Losing an on-set point: f1 missing.
printf '# 2 2 2 2\n01 01 11 10\n11 11 01 10\n@\n@\n@\n' >"$tmp/short"
if "$tools/covercheck" "$tmp/f.pla" "$tmp/short" >/dev/null; then echo "--- short answer accepted"; fail=1; fi
printf '.i 3\n.o 2\n.p 3\n11- 10\n--1 10\n0-- 01\n.e\n' >"$tmp/want.pla"
"$tools/placonv" to-pla "$tmp/good" >"$tmp/got.pla"
check to-pla "$tmp/want.pla" "$tmp/got.pla"
exit $fail
