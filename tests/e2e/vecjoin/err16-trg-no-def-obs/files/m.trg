(def-module m (def-cnt))
