echo before the pipe
listen '|rm self-removing.k'
echo not reached either
