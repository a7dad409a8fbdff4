(def-module top (def-cnt) (def-obs))
