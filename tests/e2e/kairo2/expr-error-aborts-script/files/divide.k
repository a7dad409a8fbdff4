echo dividing $1 by $2
expr ( div $1 $2 )
echo divided
