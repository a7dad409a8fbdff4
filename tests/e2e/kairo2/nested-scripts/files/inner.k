echo inner: $0 $1 / $ARGL
shift
echo inner after shift: $1 $2
listen
shift -1
echo inner after shift -1: [$ARGL\] $ARGC
