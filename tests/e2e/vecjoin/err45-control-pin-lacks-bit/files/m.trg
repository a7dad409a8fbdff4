(def-module m (def-cnt (a r 1)) (def-obs))
