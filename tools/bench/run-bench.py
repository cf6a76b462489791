#!/usr/bin/env python3
"""Runs the engine benchmark side by side with its limit (the ffmpeg command) and its peer
(mpv), repeats every row, and prints one table of medians. Called by scripts/bench, which
installs, builds, makes the media and provides the X server and the sound server."""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from benchkeys import keyvalues, silent_gaps

BUILD, MEDIA, RUNS = sys.argv[1], sys.argv[2], int(sys.argv[3])
BENCH = os.path.join(BUILD, "tools", "bench", "osmira-bench")
BENCH_UI = os.path.join(BUILD, "tools", "bench", "osmira-bench-ui")
SIZE = (1280, 720)
BASE_SECONDS = 10  # media seconds played at 1x; R times as many at rate R (capped by the file)
FILE_SECONDS = 60


def media_seconds(rate):
    return min(BASE_SECONDS * rate, FILE_SECONDS - 4)


def timed(cmd):
    """Runs cmd; returns (user+system seconds of the child, wall seconds, stdout)."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    out, err = proc.communicate()
    wall = time.monotonic() - start
    # The child is reaped by communicate(); its usage is in RUSAGE_CHILDREN, so take differences.
    return proc.returncode, wall, out, err


class Usage:
    def __enter__(self):
        self.before = os.times()
        return self

    def __exit__(self, *exc):
        after = os.times()
        self.cpu = (after.children_user - self.before.children_user) + (
            after.children_system - self.before.children_system)


def ffmpeg_limit(path, rate, painter, video=True):
    """The same decode and filter chain with no pacing: CPU seconds per media second."""
    seconds = media_seconds(rate)
    audio = (f"[0:a]atempo={rate},volume=1,aformat=sample_rates=44100:sample_fmts=s16:"
             f"channel_layouts=stereo[a]")
    chain = [audio]
    maps = ["-map", "[a]"]
    if video:
        steps = []
        if rate > 1:
            # The engine keeps the first picture and then one in `rate`, before any conversion.
            steps.append(f"select='not(mod(n\\,{int(rate)}))'")
        if painter:
            steps.append(f"scale={SIZE[0]}:{SIZE[1]}:force_original_aspect_ratio=decrease:flags=bicubic")
            steps.append("format=rgb32")
        if not steps:
            steps.append("null")
        chain.append("[0:v]" + ",".join(steps) + "[v]")
        maps += ["-map", "[v]"]
    cmd = ["ffmpeg", "-nostdin", "-v", "error", "-t", str(seconds), "-i", path,
           "-filter_complex", ";".join(chain)] + maps + ["-fps_mode", "passthrough", "-f", "null", "-"]
    with Usage() as u:
        code, wall, _, err = timed(cmd)
    if code != 0:
        print(f"ffmpeg failed: {err.strip()}", file=sys.stderr)
        return None
    return u.cpu / seconds


DROPS_LUA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drops.lua")
WINDOW = 3  # media seconds after a start or a seek in which dropped pictures are counted
SEEK_TO = 30  # a key frame in the middle of the bench media, as osmira-bench --seek-drops seeks


def mpv_peer(path, rate, painter, video=True, drops=None):
    """CPU seconds per media second; `drops` (a list) gets mpv's own dropped-picture count
    over the whole run."""
    seconds = media_seconds(rate)
    cmd = ["mpv", "--no-config", "--really-quiet", "--ao=pulse", "--vo=null", f"--speed={rate}",
           f"--length={seconds}"]
    if drops is not None:
        # Only the shutdown report counts here: the run ends by its length first.
        cmd += [f"--script={DROPS_LUA}", f"--script-opts=drops-window={seconds * 10},drops-speed={rate}"]
    if painter and video:
        cmd.append(f"--vf=lavfi=[scale={SIZE[0]}:{SIZE[1]}:force_original_aspect_ratio=decrease:"
                   f"flags=bicubic,format=rgb32]")
    if not video:
        cmd.append("--no-video")
    cmd.append(path)
    with Usage() as u:
        code, wall, out, err = timed(cmd)
    if code != 0:
        print(f"mpv failed: {err.strip()}", file=sys.stderr)
        return None
    if drops is not None:
        drops.append(keyvalues(out).get("mpv_dropped_total"))
    return u.cpu / seconds


def mpv_drops(path, painter):
    """mpv's own dropped pictures in the first WINDOW seconds after the start and after a seek
    to SEEK_TO, at 1x: (after start, after seek)."""
    cmd = ["mpv", "--no-config", "--really-quiet", "--ao=pulse", "--vo=null", f"--script={DROPS_LUA}",
           f"--script-opts=drops-window={WINDOW},drops-seek={SEEK_TO},drops-speed=1"]
    if painter:
        cmd.append(f"--vf=lavfi=[scale={SIZE[0]}:{SIZE[1]}:force_original_aspect_ratio=decrease:"
                   f"flags=bicubic,format=rgb32]")
    cmd.append(path)
    code, _, out, err = timed(cmd)
    if code != 0:
        print(f"mpv failed: {err.strip()}", file=sys.stderr)
        return None, None
    kv = keyvalues(out)
    return kv.get("mpv_dropped_after_start"), kv.get("mpv_dropped_after_seek")


def ours(path, rate, gl=False, extra=()):
    cmd = [BENCH, path, "--seconds", str(media_seconds(rate)), "--rate", str(rate),
           "--size", f"{SIZE[0]}x{SIZE[1]}"] + (["--gl"] if gl else []) + list(extra)
    code, wall, out, err = timed(cmd)
    if code != 0:
        print(f"osmira-bench failed: {err.strip()}", file=sys.stderr)
        return {}
    return keyvalues(out)


def underrun(path, rate, gl=False, pause_at=None):
    """Plays through ours while recording the sound server's default monitor (the null sink's
    output): silent windows in the middle of the tone are underruns heard by the learner.
    `pause_at` stops the player for 3 s at that many seconds, to show the check catches one."""
    # To a file: a pipe read only at the end would fill and make the recording drop sound.
    with tempfile.TemporaryFile() as recorded:
        record = subprocess.Popen(["parec", "-d", "@DEFAULT_MONITOR@", "--raw", "--format=s16le",
                                   "--rate=44100", "--channels=2"], stdout=recorded)
        time.sleep(0.3)
        cmd = [BENCH, path, "--seconds", str(media_seconds(rate)), "--rate", str(rate),
               "--size", f"{SIZE[0]}x{SIZE[1]}"] + (["--gl"] if gl else [])
        player = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if pause_at is not None:
            time.sleep(pause_at)
            player.send_signal(signal.SIGSTOP)
            time.sleep(3)
            player.send_signal(signal.SIGCONT)
        player.wait()
        record.send_signal(signal.SIGINT)
        record.wait()
        recorded.seek(0)
        raw = recorded.read()
    return silent_gaps(raw)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, digits=3):
    if value is None:
        return "n/a"
    return f"{value:.{digits}f}"


V1080 = os.path.join(MEDIA, "1080p.mp4")
# The same pictures with key pictures exactly 2 s and 10 s apart, for the exact jumps.
V1080_GOP2 = os.path.join(MEDIA, "1080p-gop2.mp4")
V1080_GOP10 = os.path.join(MEDIA, "1080p-gop10.mp4")
# A screen recording's kind of picture (mostly still), key pictures as far apart.
SCREEN_GOP2 = os.path.join(MEDIA, "screen-gop2.mp4")
SCREEN_GOP10 = os.path.join(MEDIA, "screen-gop10.mp4")
V720 = os.path.join(MEDIA, "720p.mp4")
AUDIO = os.path.join(MEDIA, "audio.m4a")

# (label, file, rate, painter, gl, video, with mpv)
ROWS = [
    ("painter 1080p->720p 1x", V1080, 1, True, False, True, True),
    ("painter 1080p->720p 2x", V1080, 2, True, False, True, True),
    ("painter 1080p->720p 4x", V1080, 4, True, False, True, True),
    ("painter 720p 1x", V720, 1, True, False, True, True),
    ("opengl 1080p 1x", V1080, 1, False, True, True, True),
    ("opengl 1080p 2x", V1080, 2, False, True, True, False),
    ("opengl 1080p 4x", V1080, 4, False, True, True, True),
    ("audio only 1x", AUDIO, 1, False, False, False, True),
]

results = {row[0]: {"limit": [], "mpv": [], "ours": [], "busy": [], "speed": [], "margin": [],
                    "dropped": [], "rss": [], "start": [], "seek": [], "mpv_dropped": [], "mpv_start": [],
                    "mpv_seek": []} for row in ROWS}
latency = {"first": [], "seek50": [], "seek95": [], "repeat50": [], "repeat95": [], "exact2_50": [], "exact2_95": [],
           "exact10_50": [], "exact10_95": [], "screen2_50": [], "screen2_95": [], "screen10_50": [],
           "screen10_95": [], "pfirst": [], "dl": [], "curl": [], "ratio": [], "qt": [],
           "curl_loaded": [], "ratio_loaded": [], "qt_loaded": [], "silent": [], "longest": [],
           "silent_gl": [], "longest_gl": []}

PROGRESSIVE_SAMPLES = 3


def collect(into, kv, **keys):
    """Appends what one benchmark run printed to the lists it belongs to: name=printed key."""
    for name, key in keys.items():
        into[name].append(kv.get(key))


for run in range(RUNS):
    print(f"run {run + 1} of {RUNS}", file=sys.stderr, flush=True)
    for label, path, rate, painter, gl, video, with_mpv in ROWS:
        r = results[label]
        r["limit"].append(ffmpeg_limit(path, rate, painter, video))
        if with_mpv:
            r["mpv"].append(mpv_peer(path, rate, painter, video, r["mpv_dropped"] if video else None))
        # At 1x, after the measured span, one seek and the pictures of the next seconds.
        extra = ["--seek-drops"] if video and rate == 1 else []
        collect(r, ours(path, rate, gl, extra), ours="cpu_per_media_s", busy="decoder_busy", speed="speed",
                margin="audio_margin_min_s", dropped="pictures_dropped", rss="peak_rss_kb",
                start="dropped_after_start", seek="dropped_after_seek")
        if video and rate == 1:
            start, seek = mpv_drops(path, painter)
            r["mpv_start"].append(start)
            r["mpv_seek"].append(seek)
    collect(latency, ours(V1080, 1, extra=["--seconds", "3", "--seeks", "20", "--repeats", "20"]),
            first="first_picture_ms", seek50="seek_median_ms", seek95="seek_p95_ms",
            repeat50="repeat_median_ms", repeat95="repeat_p95_ms")
    # Exact jumps (to a note's moment) to moments anywhere between key pictures 2 s and 10 s apart.
    for path, key in ((V1080_GOP2, "exact2"), (V1080_GOP10, "exact10"), (SCREEN_GOP2, "screen2"),
                      (SCREEN_GOP10, "screen10")):
        collect(latency, ours(path, 1, extra=["--seconds", "3", "--exact-seeks", "20"]),
                **{key + "_50": "exact_seek_median_ms", key + "_95": "exact_seek_p95_ms"})
    # A 40 MB download lasts under a tenth of a second here, so one sample says little: three
    # per run.
    for _ in range(PROGRESSIVE_SAMPLES):
        collect(latency, ours(V1080, 1, extra=["--seconds", "3", "--progressive"]),
                pfirst="first_picture_ms", dl="download_bytes_per_s", curl="curl_bytes_per_s",
                ratio="download_vs_curl", qt="qt_http_bytes_per_s", curl_loaded="curl_loaded_bytes_per_s",
                ratio_loaded="download_vs_loaded_curl", qt_loaded="qt_http_loaded_bytes_per_s")
    for gl, suffix in ((False, ""), (True, "_gl")):
        silent, longest = underrun(V1080, 4, gl)
        latency["silent" + suffix].append(silent)
        latency["longest" + suffix].append(longest)

print()
print(f"CPU seconds per media second, median of {RUNS} runs; {BASE_SECONDS} media s per run at 1x "
      f"(R times as many at rate R); target {SIZE[0]}x{SIZE[1]}")
print()
print("| path | ffmpeg limit | mpv | ours | ours/limit | ours/mpv | decoder thread busy | speed (1 = real time) "
      "| min audio ahead (s) | pictures dropped | peak RSS (MB) |")
print("|---|---|---|---|---|---|---|---|---|---|---|")
for label, *_ in ROWS:
    r = results[label]
    limit, peer, mine = median(r["limit"]), median(r["mpv"]), median(r["ours"])
    rss = median(r["rss"])
    print(f"| {label} | {fmt(limit)} | {fmt(peer)} | {fmt(mine)} | "
          f"{fmt(mine / limit if mine and limit else None, 2)} | {fmt(mine / peer if mine and peer else None, 2)} | "
          f"{fmt(median(r['busy']), 2)} | {fmt(median(r['speed']), 2)} | {fmt(median(r['margin']), 2)} | "
          f"{fmt(median(r['dropped']), 0)} | {fmt(rss / 1024 if rss else None, 0)} |")

print()
print(f"| latency and download (progressive rows: {PROGRESSIVE_SAMPLES} samples per run) | median | worst |")
print("|---|---|---|")


def worst(values, high=True):
    values = [v for v in values if v is not None]
    return (max(values) if high else min(values)) if values else None


print(f"| first picture after Start, complete 1080p file (ms) | {fmt(median(latency['first']), 0)} | "
      f"{fmt(worst(latency['first']), 0)} |")
print(f"| seek, Jump to first picture, median of 20 (ms) | {fmt(median(latency['seek50']), 0)} | "
      f"{fmt(worst(latency['seek50']), 0)} |")
print(f"| seek, Jump to first picture, p95 of 20 (ms) | {fmt(median(latency['seek95']), 0)} | "
      f"{fmt(worst(latency['seek95']), 0)} |")
print(f"| repeat of a passage, jump back to first picture, median of 20 (ms) | "
      f"{fmt(median(latency['repeat50']), 0)} | {fmt(worst(latency['repeat50']), 0)} |")
print(f"| repeat of a passage, jump back to first picture, p95 of 20 (ms) | "
      f"{fmt(median(latency['repeat95']), 0)} | {fmt(worst(latency['repeat95']), 0)} |")
for key, apart, kind in (("exact2", 2, ""), ("exact10", 10, ""), ("screen2", 2, ", screen recording"),
                        ("screen10", 10, ", screen recording")):
    for p, name in (("50", "median"), ("95", "p95")):
        values = latency[f"{key}_{p}"]
        print(f"| exact jump{kind}, key pictures {apart} s apart, JumpExact to first picture, {name} of 20 (ms) | "
              f"{fmt(median(values), 0)} | {fmt(worst(values), 0)} |")
print(f"| progressive: first picture from an empty file (ms) | {fmt(median(latency['pfirst']), 0)} | "
      f"{fmt(worst(latency['pfirst']), 0)} |")
mb = lambda v: v / 1e6 if v else None
print(f"| progressive download while playing (MB/s) | {fmt(mb(median(latency['dl'])), 1)} | "
      f"{fmt(mb(worst(latency['dl'], False)), 1)} |")
print(f"| curl, same file, same server (MB/s) | {fmt(mb(median(latency['curl'])), 1)} | "
      f"{fmt(mb(worst(latency['curl'], False)), 1)} |")
print(f"| Qt's HTTP stack alone, engine idle, same server (MB/s) | {fmt(mb(median(latency['qt'])), 1)} | "
      f"{fmt(mb(worst(latency['qt'], False)), 1)} |")
print(f"| download / curl | {fmt(median(latency['ratio']), 2)} | {fmt(worst(latency['ratio'], False), 2)} |")
print(f"| curl while the engine starts the item (MB/s) | {fmt(mb(median(latency['curl_loaded'])), 1)} | "
      f"{fmt(mb(worst(latency['curl_loaded'], False)), 1)} |")
print(f"| Qt's HTTP stack alone while the engine starts the item (MB/s) | {fmt(mb(median(latency['qt_loaded'])), 1)} | "
      f"{fmt(mb(worst(latency['qt_loaded'], False)), 1)} |")
print(f"| download / curl under the same load | {fmt(median(latency['ratio_loaded']), 2)} | "
      f"{fmt(worst(latency['ratio_loaded'], False), 2)} |")

for suffix, path in (("", "painter"), ("_gl", "opengl")):
    print(f"| 1080p at 4x, {path}: silent 10 ms windows inside the recorded sound | "
          f"{fmt(median(latency['silent' + suffix]), 0)} | {fmt(worst(latency['silent' + suffix]), 0)} |")
    print(f"| 1080p at 4x, {path}: longest silence inside the recorded sound (ms) | "
          f"{fmt(median(latency['longest' + suffix]), 0)} | {fmt(worst(latency['longest' + suffix]), 0)} |")

print()
print(f"| pictures dropped at 1x (median, worst of {RUNS} runs) | ours, first {WINDOW} s after Start "
      f"| mpv | ours, first {WINDOW} s after a seek | mpv | ours, whole run | mpv |")
print("|---|---|---|---|---|---|---|")
for label, path, rate, painter, gl, video, with_mpv in ROWS:
    if not video or rate != 1:
        continue
    r = results[label]
    pair = lambda key: f"{fmt(median(r[key]), 0)}, {fmt(worst(r[key]), 0)}"
    print(f"| {label} | {pair('start')} | {pair('mpv_start')} | {pair('seek')} | {pair('mpv_seek')} | "
          f"{pair('dropped')} | {pair('mpv_dropped')} |")

print()
print("| interface | ms |")
print("|---|---|")
ui = {}
if os.access(BENCH_UI, os.X_OK):
    code, _, out, err = timed([BENCH_UI])
    if code == 0:
        ui = keyvalues(out)
    else:
        print(f"osmira-bench-ui failed: {err.strip()}", file=sys.stderr)
for key in ("courses500_ms", "contents2000_ms", "startup_ms", "keep_ms", "keep_max_ms",
            "caption_search60000_ms", "caption_search60000_p95_ms"):
    value = ui.get(key)
    digits = 1 if key.startswith(("keep", "caption")) else 0
    print(f"| {key} | {fmt(value, digits) if isinstance(value, float) else 'n/a'} |")
