#!/bin/sh
# Render the window icon and the about-box logo from tools/skin/logo.svg.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
src="$root/tools/skin/logo.svg"
out="$root/resources/skin"
command -v rsvg-convert >/dev/null 2>&1 || {
    echo "rsvg-convert not found (apt-get install librsvg2-bin)" >&2
    exit 1
}
mkdir -p "$out"
rsvg-convert -w 256 -h 256 -f png -o "$out/icon.png" "$src"
rsvg-convert -w 512 -h 512 -f png -o "$out/logo.png" "$src"
echo "wrote $out/icon.png and $out/logo.png"
