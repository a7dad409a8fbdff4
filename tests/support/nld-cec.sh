#!/bin/sh
# Proves two NLD designs to have the same logic function: both are written as BLIF by
# nld2blif.py beside this script and compared by ABC's combinational equivalence check (`cec`),
# registers cut at their instance names.
#   nld-cec.sh TOP DIRS_A DIRS_B
# DIRS_A and DIRS_B are colon-separated lists of module directories, searched in order. The
# cell library is NLD_LIB (default: $VELQUOR/pcd). Prints "equivalent" and exits 0, or prints
# what ABC said and exits 1; 2 when a design cannot be converted.
set -u
here=$(cd "$(dirname "$0")" && pwd)
top=$1 a=$2 b=$3
lib=${NLD_LIB:-${VELQUOR:-}/pcd}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/nld-cec.XXXXXX") || exit 2
trap 'rm -rf "$tmp"' EXIT
convert() {  # dirs blif
  old_ifs=$IFS IFS=:
  set -- $1
  IFS=$old_ifs
  python3 "$here/nld2blif.py" -L "$lib" -o "$tmp/$blif" "$top" "$@"
}
blif=a.blif; convert "$a" || exit 2
blif=b.blif; convert "$b" || exit 2
berkeley-abc -c "cec $tmp/a.blif $tmp/b.blif" >"$tmp/abc" 2>&1
if grep -q "Networks are equivalent" "$tmp/abc"; then
  echo equivalent
  exit 0
fi
grep -v "^ABC command line" "$tmp/abc" | head -20
exit 1
