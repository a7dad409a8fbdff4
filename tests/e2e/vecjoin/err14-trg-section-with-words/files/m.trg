(def-module m (def-cnt a) (def-obs))
