(def-module m (def-cnt) (def-obs (zz y 1)))
