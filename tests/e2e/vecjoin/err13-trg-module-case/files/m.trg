(def-module M (def-cnt) (def-obs))
