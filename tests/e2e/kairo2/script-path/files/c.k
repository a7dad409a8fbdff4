echo ./c.k
