(def-module m (def-obs))
