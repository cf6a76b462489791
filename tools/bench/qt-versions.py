#!/usr/bin/env python3
"""The playback engine built with Qt 5 and with Qt 6, side by side on the same media in the same
run: the runs alternate between the two builds, and the table shows medians. Called by
scripts/bench-qt, which builds both and provides the X server and the sound server.

    qt-versions.py BUILD5 BUILD6 MEDIA RUNS"""
import statistics
import subprocess
import sys
import tempfile
import time

from benchkeys import keyvalues, silent_gaps

BUILDS = {"Qt 5": sys.argv[1], "Qt 6": sys.argv[2]}
MEDIA, RUNS = sys.argv[3], int(sys.argv[4])
FILE = f"{MEDIA}/1080p.mp4"
SIZE = "1280x720"
BASE_SECONDS = 10


def bench(build, rate, gl, extra=()):
    """One run of the engine; its key values, and the silent windows of its recorded sound."""
    seconds = min(BASE_SECONDS * rate, 56)
    cmd = [f"{build}/tools/bench/osmira-bench", FILE, "--seconds", str(seconds), "--rate", str(rate),
           "--size", SIZE] + (["--gl"] if gl else []) + list(extra)
    # To a file: a pipe read only at the end would fill and make the recording drop sound.
    with tempfile.TemporaryFile() as recorded:
        record = subprocess.Popen(["parec", "-d", "@DEFAULT_MONITOR@", "--raw", "--format=s16le",
                                   "--rate=44100", "--channels=2"], stdout=recorded)
        time.sleep(0.3)
        run = subprocess.run(cmd, capture_output=True, text=True)
        record.terminate()
        record.wait()
        recorded.seek(0)
        silent, _ = silent_gaps(recorded.read())
    if run.returncode != 0:
        print(f"osmira-bench failed: {run.stderr.strip()}", file=sys.stderr)
        return {}
    values = keyvalues(run.stdout)
    values["silent_windows"] = silent
    return values


ROWS = [
    ("1080p, painter, 1x", 1, False, ["--seeks", "10"]),
    ("1080p, OpenGL, 1x", 1, True, []),
    ("1080p, painter, 4x", 4, False, []),
    ("1080p, OpenGL, 4x", 4, True, []),
]
COLUMNS = [
    ("CPU s per media s", "cpu_per_media_s", 3),
    ("pictures dropped", "pictures_dropped", 0),
    ("silent 10 ms windows", "silent_windows", 0),
    ("first picture (ms)", "first_picture_ms", 0),
    ("seek median (ms)", "seek_median_ms", 0),
]


def main():
    results = {}
    for _ in range(RUNS):
        for name, rate, gl, extra in ROWS:
            for qt, build in BUILDS.items():
                values = bench(build, rate, gl, extra)
                for _, key, _ in COLUMNS:
                    if values.get(key) is not None:
                        results.setdefault((name, qt, key), []).append(values[key])
    print(f"media: {FILE}, {RUNS} runs, medians")
    print("| row | Qt | " + " | ".join(title for title, _, _ in COLUMNS) + " |")
    print("|---|---|" + "---|" * len(COLUMNS))
    for name, *_ in ROWS:
        for qt in BUILDS:
            cells = []
            for _, key, digits in COLUMNS:
                found = results.get((name, qt, key))
                cells.append(f"{statistics.median(found):.{digits}f}" if found else "-")
            print(f"| {name} | {qt} | " + " | ".join(cells) + " |")


main()
