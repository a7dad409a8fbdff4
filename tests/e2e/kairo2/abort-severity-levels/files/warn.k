abort W
abort
setsvrt U03 W
shift zz
echo a warning went by at abort severity 100?
