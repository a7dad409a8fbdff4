(def-module d)
(def-cnt)
(def-obs)
