#!/usr/bin/env python3
"""Every text the program passes to tr() has its Persian entry in resources/fa.ts, in the
context that shows it, unless it is listed as shown untranslated (tests/fa_untranslated.txt)."""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
lupdate = sys.argv[1] if len(sys.argv) > 1 else "lupdate"


def keys(path):
    found = set()
    for context in ET.parse(path).getroot().findall("context"):
        name = context.find("name").text
        for message in context.findall("message"):
            found.add((name, message.find("source").text))
    return found


with tempfile.TemporaryDirectory() as tmp:
    out = os.path.join(tmp, "used.ts")
    folders = ["app", "course", "player", "view", "exam", "downloads", "settings", "overlays", "library", "notes",
               "captions", "server", "ui", "store"]
    subprocess.run([lupdate, "-silent", *[os.path.join(root, f) for f in folders], "-ts", out],
                   check=True, stderr=subprocess.DEVNULL)
    used = keys(out)

translated = keys(os.path.join(root, "resources", "fa.ts"))
with open(os.path.join(root, "tests", "fa_untranslated.txt"), encoding="utf-8") as f:
    plain = {tuple(line.rstrip("\n").split("\t")[:2]) for line in f if line.strip() and not line.startswith("#")}

missing = sorted(used - translated - plain)
for context, key in missing:
    print(f"no Persian text for {context!r} {key!r}")
sys.exit(1 if missing else 0)
