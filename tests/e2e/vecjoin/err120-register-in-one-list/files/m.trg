(def-module m (def-cnt (a ff 1)) (def-obs))
