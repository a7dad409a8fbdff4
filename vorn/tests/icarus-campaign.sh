#!/bin/sh
# A longer differential campaign of kairo2 against Icarus Verilog: many seeds of random designs
# (vorn/tests/icarus_diff.py) with longer input sequences. The files of a disagreeing design are
# kept; their directory is named in the output.
#   icarus-campaign.sh <install-root> [seeds] [designs-per-seed] [cycles]
# Defaults: 20 seeds (100, 101, ...) of 200 designs of 30 cycles each.
set -u
root=${1:?usage: icarus-campaign.sh <install-root> [seeds] [designs-per-seed] [cycles]}
seeds=${2:-20}
count=${3:-200}
cycles=${4:-30}
here=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
status=0
seed=100
while [ "$seed" -lt $((100 + seeds)) ]; do
  # Every other seed grows deeper expression trees.
  depth=$((3 + 3 * (seed % 2)))
  python3 "$here/icarus_diff.py" "$root" --seed "$seed" --count "$count" --cycles "$cycles" \
    --depth "$depth" --jobs "$jobs"
  rc=$?
  [ "$rc" -eq 77 ] && exit 77
  [ "$rc" -eq 0 ] || status=1
  seed=$((seed + 1))
done
echo "campaign: $seeds seeds of $count designs, $cycles cycles each: $( [ $status = 0 ] && echo all agree || echo DISAGREEMENTS above)"
exit $status
