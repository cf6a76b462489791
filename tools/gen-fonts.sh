#!/bin/sh
# Run gen-fonts.py with a Python that has fontTools: the first python3 on
# PATH may be a private interpreter without it, Debian's is tried next.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
for py in python3 /usr/bin/python3; do
    if command -v "$py" >/dev/null 2>&1 && "$py" -c 'import fontTools' 2>/dev/null; then
        exec "$py" "$here/gen-fonts.py" "$@"
    fi
done
echo "fontTools not found (apt-get install python3-fonttools)" >&2
exit 1
