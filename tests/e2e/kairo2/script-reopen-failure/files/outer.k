echo outer start
listen inner.k
echo outer after the nested script
