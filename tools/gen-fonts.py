#!/usr/bin/env python3
"""Regenerate resources/font/fn.ttf and fb.ttf.

The UI font is Vazirmatn (SIL OFL 1.1) renamed to "dvfont" -- the OFL
asks modified versions to drop the original name, and the player selects
its font by that family -- with five extra icons in the Private Use Area
so course-tree labels can mix text and symbols in one string:

  U+E000 clock      (duration)
  U+E001 lock       (prerequisite not met)
  U+E002 bullseye   (pass mark)
  U+E003 repeat     (retake)
  U+E004 check      (passed)

The icon outlines come from Material Design Icons (@mdi/svg).

Usage: tools/gen-fonts.py [--vazirmatn DIR] [--mdi DIR]
Without the two options the pinned npm packages are installed into a
temporary folder. Needs fontTools (Debian: python3-fonttools).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    from fontTools.ttLib import TTFont
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.pens.cu2quPen import Cu2QuPen
    from fontTools.pens.transformPen import TransformPen
    from fontTools.pens.reverseContourPen import ReverseContourPen
    from fontTools.pens.areaPen import AreaPen
    from fontTools.pens.filterPen import FilterPen
    from fontTools.svgLib.path import parse_path
except ImportError:
    sys.exit("fontTools is missing (apt-get install python3-fonttools)")

VAZIRMATN_PACKAGE = "vazirmatn@33.0.3"
MDI_PACKAGE = "@mdi/svg@7.4.47"

FAMILY = "dvfont"

# output file -> (static Vazirmatn instance, style name)
FONTS = [
    ("fn.ttf", "Vazirmatn-Regular.ttf", "Regular"),
    ("fb.ttf", "Vazirmatn-Bold.ttf", "Bold"),
]

# code point -> mdi icon
PUA_ICONS = [
    (0xE000, "clock-outline"),
    (0xE001, "lock"),
    (0xE002, "bullseye-arrow"),
    (0xE003, "repeat"),
    (0xE004, "check-circle"),
]

# The mdi artwork lives in a 24x24 box with a 2-unit margin. The 20-unit
# live area is scaled to the height of the Latin digits so the icons line
# up with the numbers printed beside them (durations, scores).
MDI_BOX = 24.0
MDI_MARGIN = 2.0
SIDE_BEARING_EM = 0.06   # of units-per-em, each side


class ClosingPen(FilterPen):
    """mdi leaves some subpaths open (filled implicitly in SVG); glyph
    contours are always closed, so close them explicitly."""

    def endPath(self):
        self._outPen.closePath()


def mdi_path(mdi_dir, icon):
    with open(os.path.join(mdi_dir, "svg", icon + ".svg"), encoding="utf-8") as f:
        paths = re.findall(r'<path\b[^>]*\bd="([^"]+)"', f.read())
    if len(paths) != 1:
        sys.exit("unexpected markup in mdi icon %s" % icon)
    return paths[0]


def digit_height(font):
    glyf = font["glyf"]
    zero = glyf[font.getBestCmap()[ord("0")]]
    return zero.yMax


def build_glyph(font, d):
    upm = font["head"].unitsPerEm
    live = MDI_BOX - 2 * MDI_MARGIN
    scale = digit_height(font) / live
    bearing = round(SIDE_BEARING_EM * upm)
    # SVG is y-down; shift the live area onto the baseline and flip.
    transform = (scale, 0, 0, -scale,
                 bearing - MDI_MARGIN * scale,
                 (MDI_BOX - MDI_MARGIN) * scale)

    # TrueType wants outer contours clockwise; flipping y reversed the SVG
    # winding, so check the overall direction and fix it if needed.
    area = AreaPen()
    parse_path(d, ClosingPen(TransformPen(area, transform)))
    reverse = area.value > 0

    pen = TTGlyphPen(None)
    target = ReverseContourPen(pen) if reverse else pen
    parse_path(d, ClosingPen(TransformPen(
        Cu2QuPen(target, max_err=1.0, reverse_direction=False), transform)))
    glyph = pen.glyph()
    glyph.recalcBounds(font["glyf"])
    advance = round(live * scale) + 2 * bearing
    return glyph, advance


def rename(font, style):
    full = "%s %s" % (FAMILY, style)
    ps = "%s-%s" % (FAMILY, style)
    name = font["name"]
    old_version = name.getDebugName(5) or ""
    version = re.sub(r"^Version\s+", "", old_version) or "1.0"
    new = {1: FAMILY, 2: style, 3: "%s;%s" % (version, ps), 4: full, 6: ps}
    if name.getName(16, 3, 1, 0x409) or name.getName(16, 1, 0, 0):
        new[16] = FAMILY
        new[17] = style
    for rec in name.names:
        if rec.nameID in new:
            rec.string = new[rec.nameID]
    # Variations PostScript prefix would still advertise the old name.
    name.names = [r for r in name.names if r.nameID != 25]


def add_icons(font, mdi_dir):
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    order = list(font.getGlyphOrder())
    for cp, icon in PUA_ICONS:
        gname = "uni%04X" % cp
        if gname in order:
            sys.exit("%s already in font" % gname)
        glyph, advance = build_glyph(font, mdi_path(mdi_dir, icon))
        order.append(gname)
        glyf.glyphs[gname] = glyph
        hmtx.metrics[gname] = (advance, glyph.xMin)
        for table in font["cmap"].tables:
            if table.isUnicode():
                table.cmap[cp] = gname
    font.setGlyphOrder(order)
    glyf.glyphOrder = order
    font["maxp"].numGlyphs = len(order)
    os2 = font["OS/2"]
    # bit 60: Private Use Area
    os2.ulUnicodeRange2 |= 1 << (60 - 32)


def generate(vaz_dir, mdi_dir, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for out_name, src_name, style in FONTS:
        src = os.path.join(vaz_dir, "fonts", "ttf", src_name)
        # Keep the source's timestamps so reruns produce identical files.
        font = TTFont(src, recalcTimestamp=False)
        rename(font, style)
        add_icons(font, mdi_dir)
        out = os.path.join(out_dir, out_name)
        font.save(out)
        print("wrote %s (%s %s, %d glyphs)" % (out, FAMILY, style,
                                               len(font.getGlyphOrder())))
    shutil.copyfile(os.path.join(vaz_dir, "OFL.txt"), os.path.join(out_dir, "OFL.txt"))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--vazirmatn", help="unpacked vazirmatn package folder")
    ap.add_argument("--mdi", help="unpacked @mdi/svg package folder")
    ap.add_argument("--out", default=os.path.join(root, "resources", "font"))
    args = ap.parse_args()
    if args.vazirmatn and args.mdi:
        generate(args.vazirmatn, args.mdi, args.out)
        return
    tmp = tempfile.mkdtemp(prefix="gen-fonts-")
    try:
        subprocess.run(["npm", "install", "--prefix", tmp, "--no-save",
                        "--no-audit", "--no-fund", VAZIRMATN_PACKAGE, MDI_PACKAGE],
                       check=True, stdout=subprocess.DEVNULL)
        mods = os.path.join(tmp, "node_modules")
        generate(args.vazirmatn or os.path.join(mods, "vazirmatn"),
                 args.mdi or os.path.join(mods, "@mdi", "svg"), args.out)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
