echo in inner.k
verbose maybe
echo not reached in inner.k
