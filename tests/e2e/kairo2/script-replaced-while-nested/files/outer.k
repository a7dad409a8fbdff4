echo old one
listen inner.k
echo old two
echo old three
