echo $ARGL
shift 2
echo $ARGL
shift 5
echo [$ARGL\] $ARGC
shift 0
shift -1
