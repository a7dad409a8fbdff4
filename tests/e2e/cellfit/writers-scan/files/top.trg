(DEF-MODULE top
  (def-cnt)
  (def-obs)
  (def-cycle)
)
