(def-module c17 (def-cnt) (def-obs))
