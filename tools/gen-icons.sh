#!/bin/sh
# Regenerate resources/img from @mdi/svg; see gen-icons.py for details.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/gen-icons.py" "$@"
