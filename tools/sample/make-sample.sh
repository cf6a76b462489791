#!/bin/sh
# Writes the sample course package into the given folder (see make_sample.py).
# Usage: tools/sample/make-sample.sh <out-folder>
set -eu
if [ $# -ne 1 ]; then
    echo "usage: $0 <out-folder>" >&2
    exit 2
fi
# The system interpreter: the generator needs nothing beyond the standard library.
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3
exec "$PYTHON" "$(dirname "$0")/make_sample.py" "$1"
