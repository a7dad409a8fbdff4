echo in open-if.k
if %B1
  echo inside the block that has no endif
