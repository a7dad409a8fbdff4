#!/usr/bin/env bash
# Maps every PLA of pla-mcnc with lorin (in_pla, map) and with ABC into the same 36 cells, and
# prints per file lorin's transistors, delay and CPU time beside ABC's.
#
#   bench-map.sh [bench-dir] [max-inputs] [flow]
#
# flow is lorin's commands between in_pla and the writers, separated by ";" (default "map";
# "cpb 3;map" trades some area for delay).
# bench-dir (or VELQUOR_BENCH) holds pla-mcnc/; the default is ../shared/bench beside the
# repository. lorin comes from $VELQUOR/com (default: the repository's install/). ABC reads a
# genlib written from lorin's cell table (area = transistors, block delay = gate delay, fan-out
# delay = load delay, input load = input load, all in the units of lorin's printed delay) and
# runs "strash; resyn2; map" on the PLA; its area is therefore a transistor count. lorin's
# netlist is also measured by ABC (its NLIF as .gate lines of that genlib), so the columns
# l-adelay and a-delay compare the two under one timing model; l-delay is lorin's own figure.
# The last two columns are ABC's area-oriented mapping ("map -a") of the same network.
# lorin's mapped netlist is checked by ABC's cec against lorin's network before map (which lorin
# itself checks against the PLA's care set), ABC's against the PLA ("ok" or "DIFF"). A flow that
# optimizes before map (cpb) may use the PLA's don't-cares: on files that have them, "DIFF" may
# only mean a change where the PLA does not care (lorin checks every output against its care set
# after each step). A summary line closes the table. Files above
# max-inputs (default 16) or that lorin refuses are listed with the reason.
[ -n "$BASH_VERSION" ] || exec bash "$0" "$@"
set -u
root=$(cd "$(dirname "$0")/../../.." && pwd)
data=${1:-${VELQUOR_BENCH:-$root/../shared/bench}}
max_in=${2:-16}
flow=$(printf '%s' "${3:-map}" | tr ';' '\n')
lorin=${VELQUOR:-$root/install}/com/lorin
abc=$(command -v berkeley-abc || command -v abc || true)
[ -x "$lorin" ] || { echo "bench-map: $lorin is missing (build and install first)" >&2; exit 1; }
[ -n "$abc" ] || { echo "bench-map: ABC is not installed" >&2; exit 1; }
[ -d "$data/pla-mcnc" ] || { echo "bench-map: no pla-mcnc/ under $data" >&2; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/bench-map.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT

# name transistors gate-delay load-delay input-load function
awk '{ printf "GATE %s %d O=%s;\nPIN * %s %.3f 999 %.3f %.3f %.3f %.3f\n", $1, $2, $6, \
  ($1 ~ /^X/ ? "UNKNOWN" : "INV"), $5 / 1000, $3 / 1000, $4 / 1000, $3 / 1000, $4 / 1000 }' \
  >"$tmp/lorin.genlib" <<'EOF'
INV1 2 420 471 514 !a
XOR 10 1940 523 1442 a*!b+!a*b
XNR 10 1550 487 1502 a*b+!a*!b
NAND2 4 640 410 777 !(a*b)
NAND3 6 890 439 1000 !(a*b*c)
NAND4 8 1270 362 1050 !(a*b*c*d)
NAND5 10 1270 362 1050 !(a*b*c*d*e)
NAND6 12 1270 362 1050 !(a*b*c*d*e*f)
NAND7 14 1270 362 1050 !(a*b*c*d*e*f*g)
NAND8 16 1270 362 1050 !(a*b*c*d*e*f*g*h)
NOR2 4 700 364 968 !(a+b)
NOR3 6 1300 504 856 !(a+b+c)
NOR4 8 1940 592 887 !(a+b+c+d)
NOR5 10 1940 592 887 !(a+b+c+d+e)
NOR6 12 1940 592 887 !(a+b+c+d+e+f)
NOR7 14 1940 592 887 !(a+b+c+d+e+f+g)
NOR8 16 1940 592 887 !(a+b+c+d+e+f+g+h)
AOI21 6 750 364 1110 !(a1*a2+b)
AOI22 8 940 364 1019 !(a1*a2+b1*b2)
AOI31 8 1150 406 1059 !(a1*a2*a3+b)
AOI32 10 1290 381 1060 !(a1*a2*a3+b1*b2)
AOI33 12 1470 391 1120 !(a1*a2*a3+b1*b2*b3)
AOI211 8 1290 483 1090 !(a1*a2+b+c)
AOI221 10 1480 458 1110 !(a1*a2+b1*b2+c)
AOI222 12 1770 469 1039 !(a1*a2+b1*b2+c1*c2)
OAI21 6 870 394 1019 !((a1+a2)*b)
OAI22 8 1100 406 1039 !((a1+a2)*(b1+b2))
OAI31 8 1270 471 1090 !((a1+a2+a3)*b)
OAI32 10 1390 446 1140 !((a1+a2+a3)*(b1+b2))
OAI33 12 1580 431 1170 !((a1+a2+a3)*(b1+b2+b3))
OAI211 8 1300 417 1131 !((a1+a2)*b*c)
OAI221 10 1580 417 1080 !((a1+a2)*(b1+b2)*c)
OAI222 12 1770 375 1191 !((a1+a2)*(b1+b2)*(c1+c2))
EOF
# ABC's reader wants a buffer; at the price of two inverters it is never a bargain.
printf 'GATE ZERO 0 O=CONST0;\nGATE ONE 0 O=CONST1;\nGATE BUF 4 O=a;\nPIN * NONINV 0.514 999 0.840 0.471 0.840 0.471\n' \
  >>"$tmp/lorin.genlib"
# resyn2, spelled out (ABC knows it only as an alias of its rc file).
resyn2="balance; rewrite; refactor; balance; rewrite; rewrite -z; balance; refactor -z; rewrite -z; balance"

printf '%-10s %3s %3s | %6s %9s %8s %7s %4s | %6s %8s %7s %4s | %6s %8s\n' file in out l-tr l-delay l-adelay \
  l-cpu cec a-tr a-delay a-cpu cec aa-tr aa-delay
for f in "$data"/pla-mcnc/*.pla; do
  name=$(basename "$f" .pla)
  inputs=$(awk '$1 == ".i" { print $2; exit }' "$f")
  outputs=$(awk '$1 == ".o" { print $2; exit }' "$f")
  if [ "$inputs" -gt "$max_in" ]; then
    printf '%-10s %3s %3s | skipped: more than %s inputs\n' "$name" "$inputs" "$outputs" "$max_in"
    continue
  fi
  awk -f "$root/logic/lorin/tests/pla_for_abc.awk" "$f" "$f" >"$tmp/n.pla"
  printf 'verbose off\nin_pla %s\nout_blifs %s/u.blif\n%s\nprint_cost\nout_blif %s/l.blif\nout_nlif %s/l.nlif\nbye\n' \
    "$f" "$tmp" "$flow" "$tmp" "$tmp" >"$tmp/s.scr"
  TIMEFORMAT='%3U'
  { time "$lorin" -t 600 -f "$tmp/s.scr" >"$tmp/out" 2>"$tmp/err"; } 2>"$tmp/time"
  if [ $? -ne 0 ]; then
    printf '%-10s %3s %3s | refused: %s\n' "$name" "$inputs" "$outputs" \
      "$(grep -v '^\[Warning\|^Supervisor' "$tmp/err" | tr -s '\n' ' ' | cut -c1-60)"
    continue
  fi
  l_tr=$(sed -n 's/^##cost  #Transistors \([0-9]*\),.*/\1/p' "$tmp/out" | tail -1)
  l_delay=$(sed -n 's/.*Delay \([0-9.]*\)$/\1/p' "$tmp/out" | tail -1)
  l_cec=$("$abc" -c "cec $tmp/u.blif $tmp/l.blif" 2>&1 | grep -q "Networks are equivalent" && echo ok || echo DIFF)
  python3 "$root/logic/lorin/bench/nlif_gates.py" "$tmp/l.nlif" >"$tmp/lg.blif"
  l_adelay=$("$abc" -c "read_genlib $tmp/lorin.genlib; read $tmp/lg.blif; print_stats" 2>&1 |
    sed -n 's/.*delay *= *\([0-9.]*\).*/\1/p' | tail -1)
  { time "$abc" -c "read_genlib $tmp/lorin.genlib; read $tmp/n.pla; strash; $resyn2; map; print_stats; cec $tmp/n.pla" \
    >"$tmp/abc" 2>&1; } 2>"$tmp/atime"
  a_tr=$(sed -n 's/.*area *= *\([0-9.]*\).*/\1/p' "$tmp/abc" | tail -1)
  a_delay=$(sed -n 's/.*delay *= *\([0-9.]*\).*/\1/p' "$tmp/abc" | tail -1)
  "$abc" -c "read_genlib $tmp/lorin.genlib; read $tmp/n.pla; strash; $resyn2; map -a; print_stats" >"$tmp/abca" 2>&1
  aa_tr=$(sed -n 's/.*area *= *\([0-9.]*\).*/\1/p' "$tmp/abca" | tail -1)
  aa_delay=$(sed -n 's/.*delay *= *\([0-9.]*\).*/\1/p' "$tmp/abca" | tail -1)
  a_cec=$(grep -q "Networks are equivalent" "$tmp/abc" && echo ok || echo DIFF)
  printf '%-10s %3s %3s | %6s %9s %8s %7s %4s | %6s %8s %7s %4s | %6s %8s\n' "$name" "$inputs" "$outputs" \
    "$l_tr" "$l_delay" "$l_adelay" "$(cat "$tmp/time")" "$l_cec" "${a_tr%.*}" "$a_delay" "$(cat "$tmp/atime")" "$a_cec" \
    "${aa_tr%.*}" "$aa_delay"
  echo "$l_tr $l_adelay ${a_tr%.*} $a_delay" >>"$tmp/sums"
done
[ -f "$tmp/sums" ] && awk '{ lt += $1; at += $3; ld += log($2); ad += log($4); n++
    if ($1 <= $3 && $2 <= $4) both++; if ($1 <= $3) area++ }
  END { printf "%d files: transistors lorin %d, ABC %d; delay (ABC model) geometric mean lorin %.2f, ABC %.2f;\n", n, lt, at, exp(ld / n), exp(ad / n)
        printf "lorin no larger in %d files, no larger and no slower in %d\n", area, both }' "$tmp/sums"
