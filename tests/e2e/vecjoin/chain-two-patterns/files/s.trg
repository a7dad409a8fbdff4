(def-module s (def-cnt) (def-obs))
