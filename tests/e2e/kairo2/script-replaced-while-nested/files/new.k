echo new one
listen inner.k
echo new two
echo new three
