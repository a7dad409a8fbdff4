echo in failing.k with $1
abort 999
echo not reached either
