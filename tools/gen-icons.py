#!/usr/bin/env python3
"""Regenerate resources/img/*.svg and the spin-box arrow PNGs.

The shapes come from Material Design Icons (npm package @mdi/svg); we only
recolour them, because the player draws its icons on dark backgrounds and
Qt's SVG renderer does not understand currentColor or CSS classes.

Usage: tools/gen-icons.py [--mdi DIR]
  --mdi DIR   an already unpacked @mdi/svg package (skips npm)

Without --mdi the pinned package version is installed with npm into a
temporary folder that is removed afterwards. The arrow PNGs are rendered
with rsvg-convert (Debian package librsvg2-bin).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

MDI_PACKAGE = "@mdi/svg@7.4.47"

# Palette of the player's dark chrome.
LIGHT = "#EEEEEE"    # title bar, control bar and header buttons
ACCENT = "#73CCD1"   # toggled state of a button
KIND = "#999999"     # small item-kind icons in the course tree
DARK = "#444444"     # chevron on white combo boxes and light rows
RED = "#E0245E"
AMBER = "#F5A623"

# output name -> (mdi icon, fill colour)
ICONS = [
    ("vid", "play-box-outline", KIND),
    ("aud", "headphones", KIND),
    ("exm", "clipboard-check-outline", KIND),
    ("txt", "file-document-outline", KIND),
    ("dls", "file-download-outline", KIND),
    ("arrow", "chevron-down", LIGHT),
    ("arrow_b", "chevron-down", DARK),
    ("side", "dock-right", LIGHT),
    ("side_on", "dock-right", ACCENT),
    ("side_on_v", "dock-bottom", ACCENT),
    ("pin", "pin-outline", LIGHT),
    ("pin_on", "pin", ACCENT),
    ("min", "window-minimize", LIGHT),
    ("max", "window-maximize", LIGHT),
    ("norm", "window-restore", LIGHT),
    ("full", "fullscreen", LIGHT),
    ("close", "close", LIGHT),
    ("play", "play", LIGHT),
    ("pause", "pause", LIGHT),
    ("play_on", "play", ACCENT),
    ("pause_on", "pause", ACCENT),
    ("volume", "volume-high", LIGHT),  # split into three paths, see volume_svg()
    ("search", "magnify", LIGHT),
    ("help", "help-circle-outline", LIGHT),
    ("refresh", "refresh", LIGHT),
    ("download", "download", LIGHT),
    ("add", "plus", LIGHT),
    ("setting", "cog", LIGHT),
    ("error", "alert", RED),
    ("errory", "alert", AMBER),
    ("grip", "resize-bottom-right", LIGHT),
    ("note", "bookmark-plus-outline", LIGHT),
    ("notes", "notebook-outline", LIGHT),
    ("export", "file-export-outline", LIGHT),
    ("edit", "pencil-outline", LIGHT),
    ("delete", "delete-outline", LIGHT),
    ("repeat", "repeat", LIGHT),
    ("repeat_a", "ray-start", ACCENT),
    ("repeat_on", "repeat", ACCENT),
    ("captions", "closed-caption-outline", LIGHT),
    ("captions_on", "closed-caption", ACCENT),
    ("transcript", "text-box-outline", LIGHT),
]

# QTimeEdit spin arrows: small grey triangles. The viewBox crops the 24x24
# icon around the triangle at one unit per pixel, so its base lands on a
# pixel edge and stays crisp in the 12x12 bitmap.
ARROW_PNGS = [
    ("arw_up", "menu-up", "6 6 12 12"),
    ("arw_down", "menu-down", "6 6 12 12"),
]
ARROW_PNG_SIZE = 12
ARROW_PNG_FILL = "#999999"

HEADER = '<?xml version="1.0" encoding="UTF-8"?>\n'


def read_path(mdi_dir, icon):
    """Return the single path's d attribute of an mdi icon."""
    with open(os.path.join(mdi_dir, "svg", icon + ".svg"), encoding="utf-8") as f:
        text = f.read()
    paths = re.findall(r'<path\b[^>]*\bd="([^"]+)"', text)
    if len(paths) != 1:
        sys.exit("unexpected markup in mdi icon %s" % icon)
    return paths[0].strip()


def svg_doc(body, viewbox="0 0 24 24", size=24):
    return (HEADER +
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'viewBox="%s">\n%s</svg>\n' % (size, size, viewbox, body))


def simple_svg(d, fill):
    return svg_doc('<path fill="%s" d="%s"/>\n' % (fill, d))


def volume_svg(d, fill):
    # The player shows the volume level by fading the two waves: it swaps
    # the opacity values of these two paths in the SVG text before
    # rendering, so each wave must be its own element and the two
    # "opacity: N;" strings must occur once each, inner wave first.
    subpaths = ["M" + s.strip() for s in d.split("M") if s.strip()]
    by_start = {}
    for s in subpaths:
        start = re.match(r"M\s*([-\d.]+)[ ,]([-\d.]+)", s).groups()
        by_start[(float(start[0]), float(start[1]))] = s
    try:
        body = by_start[(3.0, 9.0)]       # speaker
        inner = by_start[(16.5, 12.0)]    # short wave next to the speaker
        outer = by_start[(14.0, 3.23)]    # long outer wave
    except KeyError:
        sys.exit("mdi volume-high changed shape; update volume_svg()")
    if len(subpaths) != 3:
        sys.exit("mdi volume-high changed shape; update volume_svg()")
    return svg_doc(
        '<path fill="%s" d="%s"/>\n' % (fill, body) +
        '<path fill="%s" style="opacity: 1;" d="%s"/>\n' % (fill, inner) +
        '<path fill="%s" style="opacity: 0;" d="%s"/>\n' % (fill, outer))


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def readme(version):
    lines = [
        "# Icons",
        "",
        "Generated by `tools/gen-icons.py` from Material Design Icons",
        "(npm package `@mdi/svg` %s, licence in `LICENSE-mdi`)." % version,
        "Only the fill colour is changed; `volume.svg` is `volume-high` split",
        "into the speaker and two separately faded waves.",
        "",
        "| file | mdi icon | fill |",
        "| --- | --- | --- |",
    ]
    for name, icon, fill in ICONS:
        lines.append("| %s.svg | %s | %s |" % (name, icon, fill))
    for name, icon, _ in ARROW_PNGS:
        lines.append("| %s.png | %s (%dx%d) | %s |"
                     % (name, icon, ARROW_PNG_SIZE, ARROW_PNG_SIZE, ARROW_PNG_FILL))
    return "\n".join(lines) + "\n"


def render_png(svg_text, out_png, size):
    rsvg = shutil.which("rsvg-convert")
    if not rsvg:
        sys.exit("rsvg-convert not found (apt-get install librsvg2-bin)")
    subprocess.run([rsvg, "-w", str(size), "-h", str(size), "-f", "png",
                    "-o", out_png], input=svg_text.encode("utf-8"), check=True)


def generate(mdi_dir, out_dir):
    with open(os.path.join(mdi_dir, "package.json"), encoding="utf-8") as f:
        version = re.search(r'"version"\s*:\s*"([^"]+)"', f.read()).group(1)
    os.makedirs(out_dir, exist_ok=True)
    for name, icon, fill in ICONS:
        d = read_path(mdi_dir, icon)
        text = volume_svg(d, fill) if name == "volume" else simple_svg(d, fill)
        write(os.path.join(out_dir, name + ".svg"), text)
    for name, icon, viewbox in ARROW_PNGS:
        d = read_path(mdi_dir, icon)
        text = svg_doc('<path fill="%s" d="%s"/>\n' % (ARROW_PNG_FILL, d),
                       viewbox=viewbox, size=ARROW_PNG_SIZE)
        render_png(text, os.path.join(out_dir, name + ".png"), ARROW_PNG_SIZE)
    shutil.copyfile(os.path.join(mdi_dir, "LICENSE"),
                    os.path.join(out_dir, "LICENSE-mdi"))
    write(os.path.join(out_dir, "README.md"), readme(version))
    print("wrote %d icons to %s (@mdi/svg %s)" % (len(ICONS), out_dir, version))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--mdi", help="unpacked @mdi/svg package folder")
    ap.add_argument("--out", default=os.path.join(root, "resources", "img"))
    args = ap.parse_args()
    if args.mdi:
        generate(args.mdi, args.out)
        return
    tmp = tempfile.mkdtemp(prefix="gen-icons-")
    try:
        subprocess.run(["npm", "install", "--prefix", tmp, "--no-save",
                        "--no-audit", "--no-fund", MDI_PACKAGE], check=True,
                       stdout=subprocess.DEVNULL)
        generate(os.path.join(tmp, "node_modules", "@mdi", "svg"), args.out)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
