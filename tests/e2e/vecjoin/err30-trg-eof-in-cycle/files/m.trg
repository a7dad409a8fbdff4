(def-module m (def-cnt) (def-obs) (def-cycle (1 (2)
