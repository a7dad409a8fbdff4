echo in fail.k
inner.k
echo not reached in fail.k
