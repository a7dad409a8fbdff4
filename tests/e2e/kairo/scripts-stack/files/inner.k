echo inner $0 $1 $2 $ARGC
define v inner-variable
echo $v
dir sub
nested deep
echo back in inner $v
leave 3
echo not reached
