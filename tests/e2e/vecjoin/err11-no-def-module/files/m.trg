(def-module m (def-cnt) (def-obs))
