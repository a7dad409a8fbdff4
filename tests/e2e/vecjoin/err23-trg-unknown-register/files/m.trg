(def-module m (def-cnt (a zz 1)) (def-obs))
