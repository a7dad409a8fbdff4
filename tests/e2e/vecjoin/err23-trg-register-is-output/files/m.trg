(def-module m (def-cnt (a y 1)) (def-obs))
