#!/bin/sh
# Render the window icon, the about-box logo and the desktop's application icons (the hicolor
# theme's usual sizes and the scalable SVG) from tools/skin/logo.svg.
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
icons="$root/desktop/icons/hicolor"
name=org.osmiraplayer.OsmiraPlayer
for size in 16 22 24 32 48 64 128 256 512; do
    mkdir -p "$icons/${size}x${size}/apps"
    rsvg-convert -w $size -h $size -f png -o "$icons/${size}x${size}/apps/$name.png" "$src"
done
mkdir -p "$icons/scalable/apps"
# The same drawing as a plain SVG, as the desktop's icon loaders read it.
rsvg-convert -f svg -o "$icons/scalable/apps/$name.svg" "$src"
echo "wrote $icons"
