# Runs every *.pl of the working directory (in name order) through the installed prolog and
unset LOGNAME
# prints, per program, its name, its standard output without the usage lines, and its status.
# A first line "% model: <name>" chooses the memory model (default s).
for f in $(ls *.pl | LC_ALL=C sort); do
  model=$(sed -n '1s/^% model: *\([a-z]*\).*/\1/p' "$f")
  echo "== $f"
  prolog -mem "${model:-s}" "$f" </dev/null >out.txt 2>/dev/null
  status=$?
  sed '1,4d' out.txt
  echo
  echo "== status $status"
done
rm -f out.txt
