(def-module alu)
(def-cnt)
(def-obs)
