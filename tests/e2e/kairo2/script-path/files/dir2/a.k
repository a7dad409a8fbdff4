echo dir2/a.k
