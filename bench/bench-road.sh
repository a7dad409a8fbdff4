#!/bin/sh
# The whole road on generated designs of 10^3 and 10^4 operations: the seconds of each step.
exec python3 "$(dirname "$0")/bench-road.py" "${VELQUOR:?set VELQUOR to the install root}" "$@"
