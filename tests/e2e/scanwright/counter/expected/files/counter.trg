(def-module counter)
(def-cnt)
(def-obs)
