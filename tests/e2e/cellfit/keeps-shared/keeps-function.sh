#!/bin/sh
# The driver of the keeps-* cases: every row of the case's table `commands` keeps the logic
# function of its design: the top module is written after the commands (and flat, for the
# hierarchical ones) and compared with the design as read, by ABC's combinational equivalence
# check. Flattening after the hierarchy commands must also
# give the cells of flat alone (same classes, same counts), as the table says.
support="$CASE/../../../support"
cec="$support/nld-cec.sh"
blif="$support/nld2blif.py"
grep -v '^#' commands | while IFS='|' read -r design cells commands; do
  design=$(echo $design) cells=$(echo $cells)
  rm -rf after && mkdir after
  { echo "$commands" | tr ';' '\n'; echo "move /"; echo "out after"; } |
    cellfit top "$VELQUOR/pcd" "$design" >log 2>&1 || { echo "cellfit failed:"; tail -5 log; }
  python3 declared-types.py "$design/top.nld" after/top.nld
  printf '%s |%s: %s\n' "$design" "$commands" "$(sh "$cec" top "$design" after </dev/null)"
  if [ "$cells" = cells ]; then
    python3 "$blif" -c -L "$VELQUOR/pcd" top "$design" >cells.before
    python3 "$blif" -c -L "$VELQUOR/pcd" top after >cells.after
    cmp -s cells.before cells.after || echo "  the cells differ from those of flat alone"
  fi
done
