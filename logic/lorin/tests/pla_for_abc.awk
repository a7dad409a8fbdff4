# A PLA as ABC reads it, from two passes over the same file (awk -f pla_for_abc.awk f f):
# a PLA without .ilb/.ob gets the names lorin gives such signals (X1.. and F1..), and rows
# wrapped over several lines are joined, since ABC reads a row on one line.
NR == FNR { if ($0 ~ /^\.ilb/) hi = 1; if ($0 ~ /^\.ob/) ho = 1; next }
/^\.i[ \t]/ { ni = $2 } /^\.o[ \t]/ { no = $2 }
/^#/ || /^[ \t]*$/ { next }
/^\./ { print
         if ($0 ~ /^\.o[ \t]/) {
           if (!hi) { s = ".ilb"; for (j = 1; j <= ni; j++) s = s " X" j; print s }
           if (!ho) { s = ".ob"; for (j = 1; j <= no; j++) s = s " F" j; print s }
         }
         next }
{ t = $0; gsub(/[ \t|]/, "", t); row = row t
  if (length(row) >= ni + no) { print substr(row, 1, ni) " " substr(row, ni + 1, no); row = "" } }
