echo dir1/a.k
