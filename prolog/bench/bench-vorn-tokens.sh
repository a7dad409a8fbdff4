#!/bin/sh
# Reads a generated vorn source of 100,000 lines through the installed engine's token reader:
# a Prolog loop takes every token with vorn_get_token, reusing the vorn area, until the end of
# the source. The time includes the engine's start and its loop; the tokenizer alone is
# measured by vorn_tokens_bench.
set -e
: "${VELQUOR:?VELQUOR must name the install root}"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/bench-vorn.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
awk 'BEGIN {
  print "%d WIDTH 16"; print "/* generated /* nested */ design */"
  for (i = 0; i < 99998; i++) {
    m = i % 5; k = i % 1000
    if (m == 0) printf "module m%d ( input a, output [WIDTH] q );\n", k
    else if (m == 1) printf "  r%d := a & 0x1F | b << 3 ; /* step */\n", k
    else if (m == 2) printf "  if ( s == 0b1011 ) t := 12345 + c_%d ;\n", k
    else if (m == 3) print "  mem [ 0o17 ] := { x , y , 0xDEADBEEF } ;"
    else print "end ;"
  }
}' > "$tmp/big.v"
cat > "$tmp/loop.pl" <<'PL'
more([_|_]).
loop(A) :- vorn_set_append_posit(A), vorn_get_token(L), more(L), !, loop(A).
loop(_).
:- vorn_see('big.v'), vorn_get_append_posit(A), loop(A), vorn_seen.
PL
cd "$tmp"
start=$(date +%s%N)
"$VELQUOR/com/prolog" -mem lll loop.pl < /dev/null > out 2>&1
end=$(date +%s%N)
grep -q '^vorn area' out || { echo "bench-vorn-tokens: the source was not read to its end"; cat out; exit 1; }
echo "vorn tokens: 100000 lines read through prolog in $(( (end - start) / 1000000 )) ms"
