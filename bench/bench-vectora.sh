#!/bin/sh
# Test pattern generation on the road's generated designs of 10^2, 10^3 and 10^4 operations:
# the road runs up to vectora (generation, the TPD file with its fault lists, and its check) and
# prints the seconds of each step. Other sizes may be named.
#   bench-vectora.sh [N ...]
[ $# -gt 0 ] || set -- 100 1000 10000
exec python3 "$(dirname "$0")/bench-road.py" "${VELQUOR:?set VELQUOR to the install root}" \
  --limit 3600 --stop-after vectora "$@"
