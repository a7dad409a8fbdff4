# Runs every *.pl of the working directory (in name order) through the installed prolog and
# prints, per program, its name, its standard output without the four usage lines, and its
# exit status; its standard error follows the same name line on standard error. A first line
# "% model: <name>" chooses the memory model (default s); a file <name>.in beside the program
# becomes its standard input. The cases of prolog and prolog_io source this script.
unset LOGNAME  # time/4 names the user: without LOGNAME it gives the same name on every host
for f in $(ls *.pl | LC_ALL=C sort); do
  model=$(sed -n '1s/^% model: *\([a-z]*\).*/\1/p' "$f")
  input=/dev/null
  [ -f "${f%.pl}.in" ] && input=${f%.pl}.in
  echo "== $f"
  echo "== $f" >&2
  prolog -mem "${model:-s}" "$f" <"$input" >out.txt
  status=$?
  sed '1,4d' out.txt
  echo
  echo "== status $status"
done
rm -f out.txt
