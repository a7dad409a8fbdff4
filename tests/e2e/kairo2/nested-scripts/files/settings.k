abort 300
abort
if %B1
  echo nested if inside the script
