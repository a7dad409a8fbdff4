(def-module m (def-cnt) (def-obs (r y 1)))
