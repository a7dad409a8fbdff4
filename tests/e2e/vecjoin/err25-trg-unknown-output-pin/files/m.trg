(def-module m (def-cnt (a r 1)) (def-obs (r a 1)))
