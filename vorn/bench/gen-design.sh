#!/bin/sh
# Writes a vorn design of about LINES lines on standard output: blocks of 24-line modules (a
# register pipeline with an adder, a compare, an if/elsif/else and a concatenation), and a
# top module that instantiates the last ones.
#   gen-design.sh LINES
lines=${1:-10000}
awk -v lines="$lines" 'BEGIN {
  n = int(lines / 24); if (n < 1) n = 1
  for (i = 0; i < n; i++) {
    printf "/* block %d */\nmodule blk%d;\n", i, i
    printf "  input a, b : 16;\n  input sel : 2;\n  input en;\n"
    printf "  output y : 16;\n  output hit;\n  output wide : 24;\n"
    printf "  reg r0 : 16 = 0;\n  reg r1 : 16 = 0x%x;\n  reg acc : 16 = 0;\n", i % 65536
    printf "  wire t : 16;\n"
    printf "  t := (a + b) ^ (r0 & 0x%x);\n", (i * 7) % 65536
    printf "  if en then r0 := t; r1 := r0 - b; end\n"
    printf "  if sel == 0 then acc := acc + r1;\n"
    printf "  elsif sel == 1 then acc := acc - a;\n"
    printf "  elsif sel == 2 then acc := (acc << 1) | {r1[14:0], en};\n"
    printf "  else acc := ~acc;\n  end\n"
    printf "  y := acc;\n"
    printf "  hit := (r0 == r1) | (a < b);\n"
    printf "  wide := {r0[7:0], acc};\n"
    printf "end\n\n"
  }
}'
