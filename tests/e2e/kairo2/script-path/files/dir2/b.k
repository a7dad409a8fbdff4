echo dir2/b.k with $1
