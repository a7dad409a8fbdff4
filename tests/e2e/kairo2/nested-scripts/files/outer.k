echo outer: $0 has $ARGC arguments: $ARGL
echo "quoted: $2"
listen inner.k "$1" x y z
echo outer again: $1
shift 2
echo after shift 2: $ARGL
listen
if %B1
  abort
  listen settings.k
  abort
  echo the if block goes on after the nested script
else
  echo not reached
endif
