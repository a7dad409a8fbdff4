#!/bin/sh
# Writes one memory image by running the engine's top level over the image's Prolog sources,
# then loads it back once to prove it sound.
#   make-image.sh <prolog> <stage-root> <model> <image> <source>...
# The stage root stands in for the install tree (its com/prg_blt.pl declares the builtins), so
# that the build never needs the install tree and never writes into it.
set -u
prolog=$1 stage=$2 model=$3 image=$4
shift 4
dir=$(dirname "$image")
name=$(basename "$image")
log=$image.log
rm -f "$image"
save=$image.save.pl
# The image is saved under its bare name from its own directory: no path has to be quoted.
printf "?- image_save('%s').\n" "$name" >"$save"
(cd "$dir" && VELQUOR=$stage "$prolog" -mem "$model" "$@" "$save" </dev/null >"$log" 2>&1)
if [ ! -s "$image" ]; then
  echo "make-image: $image was not written; see $log" >&2
  exit 1
fi
if ! VELQUOR=$stage "$prolog" -mem "$model" -i "$image" </dev/null 2>&1 | grep -q '^image load completed\.$'; then
  echo "make-image: $image does not load back" >&2
  rm -f "$image"
  exit 1
fi
