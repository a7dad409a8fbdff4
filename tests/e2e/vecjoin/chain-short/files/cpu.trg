(DEF-MODULE cpu
  (def-cnt (d acc 2 0 5))
  (def-obs (acc q 1 3))
  (def-cycle (1 2) (3 (4)))
)
