(def-module acc (def-cnt) (def-obs))
