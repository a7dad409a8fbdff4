(def-module m (def-cnt (zz a 1)) (def-obs))
