(module m (def-cnt) (def-obs))
