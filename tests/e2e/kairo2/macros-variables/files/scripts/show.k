echo in $0: ARGC=$ARGC ARGL= $ARGL = one=$1 two=$2
define local 'only here'
define ARGC shadowed
echo local= $local = ARGC=$ARGC
setenv fromscript kept
