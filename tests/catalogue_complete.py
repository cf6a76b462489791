#!/usr/bin/env python3
"""Every text the program passes to tr() has its Persian entry in resources/fa.ts, in the
context that shows it, unless it is listed as shown untranslated (tests/fa_untranslated.txt).
The English catalogue resources/en.ts holds exactly the messages of the Persian one, each with
an English text: no Persian letters, the same placeholders, plural forms where the key counts."""
import os
import re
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


def messages(path):
    found = {}
    for context in ET.parse(path).getroot().findall("context"):
        name = context.find("name").text
        for message in context.findall("message"):
            translation = message.find("translation")
            forms = [f.text or "" for f in translation.findall("numerusform")]
            texts = forms if message.get("numerus") == "yes" else [translation.text or ""]
            found[(name, message.find("source").text)] = (message.get("numerus") == "yes", texts,
                                                          translation.get("type"))
    return found


persian = re.compile("[\u0600-\u06FF\uFB50-\uFDFF\uFE70-\uFEFF]")
placeholders = re.compile("%(?:\\d|n)")
fa = messages(os.path.join(root, "resources", "fa.ts"))
en = messages(os.path.join(root, "resources", "en.ts"))
problems = []
for context, key in sorted(set(fa) - set(en)):
    problems.append(f"no English text for {context!r} {key!r}")
for context, key in sorted(set(en) - set(fa)):
    problems.append(f"English text without a Persian one for {context!r} {key!r}")
for (context, key), (numerus, texts, kind) in sorted(en.items()):
    where = f"{context!r} {key!r}"
    if kind in ("unfinished", "obsolete", "vanished"):
        problems.append(f"English text of {where} is {kind}")
    if numerus != ("%n" in key):
        problems.append(f"English text of {where}: plural forms exactly where the key counts with %n")
    if numerus and len(texts) != 2:
        problems.append(f"English text of {where}: {len(texts)} plural forms instead of 2")
    for text in texts:
        if not text.strip():
            problems.append(f"empty English text for {where}")
        if persian.search(text):
            problems.append(f"Persian letters in the English text of {where}")
        if sorted(placeholders.findall(text)) != sorted(placeholders.findall(key)):
            problems.append(f"English text of {where} changes the placeholders")
for line in problems:
    print(line)
sys.exit(1 if missing or problems else 0)
