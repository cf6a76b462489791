#!/usr/bin/env python3
"""What the learner sees: plays a file whose every picture carries its number (a counter band,
see make-media.sh) in a real window, through the player's surfaces (osmira-bench --window,
painter and OpenGL) and through mpv, records the window's counter band with ffmpeg's x11grab
at 60 pictures per second, reads the number back from every recorded picture and prints one
table: distinct pictures per second, the longest hold, backward steps.

    screen-bench.py BUILD MEDIA [--sizes 1080,360] [--kinds plain,frag2,frag05,loose]
                    [--players painter,gl,mpv] [--sinks large,small] [--keep DIR]

It starts an X server (Xvfb) and a sound server (PulseAudio with a null sink) of its own, so
the block size it sets up for the sound device touches no other program, and nothing else
draws on its screen. The two sound configurations:
  large  the null sink alone. It takes sound in blocks of the lowest latency its streams ask
         for; the player's own buffer (10240 frames, asked without latency adjustment) makes
         that about 190 ms, mpv's own request about 60 ms.
  small  the same null sink held at 5 ms blocks by a companion stream of silence (pacat
         --latency-msec=20), as a low-latency device would be: clients keep the buffer they ask
         for, and the player's sees its free space grow every ~20 ms.
osmira-sink-probe (the player's sound output alone, watching its free space every ms) reports
what each configuration gives before the rows run; each row reads the sink's configured
latency in the middle of its run.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from benchkeys import keyvalues

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE = os.path.join(HERE, "make-media.sh")
FPS = 30
GRAB_FPS = 60
SETTLE = 2.0  # seconds after the first counted picture before the measured span
MEASURE = 10.0  # seconds measured
FILE_SECONDS = 20
STARTUP = 2.5  # seconds allowed from a player's start to its first picture (a busy machine takes 1.5)
# Each player is stopped once the span can have been recorded; it is asked for more media than that.
PLAY_SECONDS = FILE_SECONDS - 2
SCREEN = (1280, 800)
# name: (file size, window size)
SIZES = {"360": ((640, 360), (640, 360)), "1080": ((1920, 1080), (1280, 720))}
KINDS = ["plain", "frag2", "frag05", "loose"]
PLAYERS = ["painter", "gl", "mpv"]
SINKS = ["large", "small"]
COMPANION_MS = 20


def log(message):
    print(message, file=sys.stderr, flush=True)


def make_media(folder, size_name):
    """The counter file of that size in every kind: {kind: path}. Made once."""
    (w, h), _ = SIZES[size_name]
    os.makedirs(folder, exist_ok=True)
    base = os.path.join(folder, f"counter-{size_name}.mp4")
    if not os.path.exists(base):
        log(f"making {base}")
        subprocess.run([MAKE, "counter", base + ".tmp.mp4", f"{w}x{h}", str(FILE_SECONDS)], check=True)
        os.replace(base + ".tmp.mp4", base)
    paths = {}
    for kind in KINDS:
        path = os.path.join(folder, f"counter-{size_name}-{kind}.mp4")
        if not os.path.exists(path):
            subprocess.run([MAKE, kind, base, path + ".tmp.mp4"], check=True)
            os.replace(path + ".tmp.mp4", path)
        paths[kind] = path
    return paths


class Servers:
    """An Xvfb screen and a PulseAudio daemon with a null sink, private to this run."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="osmira-screen-")
        os.chmod(self.folder, 0o700)
        self.env = dict(os.environ)
        for key in ("PULSE_LATENCY_MSEC", "PULSE_SINK", "WAYLAND_DISPLAY", "XAUTHORITY"):
            self.env.pop(key, None)
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
             "+extension", "GLX", "+render", "-noreset", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        pulse = os.path.join(self.folder, "pulse")
        os.makedirs(pulse)
        self.env.update(DISPLAY=self.display, PULSE_RUNTIME_PATH=pulse, PULSE_STATE_PATH=pulse,
                        PULSE_SERVER="unix:" + os.path.join(pulse, "native"), XDG_RUNTIME_DIR=self.folder)
        self.pulse = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "--load=module-null-sink", "--load=module-native-protocol-unix"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if subprocess.run(["pactl", "info"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.1)
        else:
            raise RuntimeError("PulseAudio did not start")
        self.companion = None

    def small_blocks(self, on):
        if on and not self.companion:
            self.companion = subprocess.Popen(
                ["pacat", "--playback", f"--latency-msec={COMPANION_MS}", "--raw", "--format=s16le",
                 "--rate=44100", "--channels=2", "--client-name=small-blocks"],
                stdin=open("/dev/zero", "rb"), env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        elif not on and self.companion:
            stop(self.companion)
            self.companion = None

    def sink_latency_ms(self):
        """The null sink's configured latency: the size of the blocks it takes now."""
        out = subprocess.run(["pactl", "list", "sinks"], env=self.env, capture_output=True, text=True).stdout
        for line in out.splitlines():
            if "configured" in line and "Latency:" in line:
                try:
                    return int(line.split("configured")[1].split()[0]) / 1000
                except (IndexError, ValueError):
                    return None
        return None

    def close(self):
        self.small_blocks(False)
        stop(self.pulse)
        stop(self.xvfb)
        shutil.rmtree(self.folder, ignore_errors=True)


def stop(process, sig=signal.SIGTERM, timeout=10):
    if process.poll() is None:
        process.send_signal(sig)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def decode(frame, width, band):
    """The picture number in one recorded band (8-bit gray, row by row), or None."""
    bits = []
    for column in range(16):
        x = int((column + 0.5) * width / 16)
        levels = []
        for row in range(2):
            y = int((row + 0.5) * band / 2)
            total = 0
            for dy in (-2, 0, 2):
                start = (y + dy) * width + x
                total += frame[start - 2] + frame[start] + frame[start + 2]
            levels.append(total / 9)
        top, bottom = levels
        if top > 160 and bottom < 95:
            bits.append(1)
        elif top < 95 and bottom > 160:
            bits.append(0)
        else:
            return None
    if bits[0] != 1 or bits[15] != 0:
        return None
    number = 0
    for bit in bits[1:15]:
        number = number * 2 + bit
    return number


def read_recording(path, width, band):
    """[(seconds, number or None)] for every recorded picture."""
    times = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                            "packet=pts_time", "-of", "csv=p=0", path],
                           capture_output=True, text=True, check=True).stdout.split()
    raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-fps_mode", "passthrough",
                          "-f", "rawvideo", "-pix_fmt", "gray", "-"], capture_output=True, check=True).stdout
    size = width * band
    count = min(len(times), len(raw) // size)
    return [(float(times[i]), decode(raw[i * size:(i + 1) * size], width, band)) for i in range(count)]


def span_seconds(rate):
    """Wall seconds measured at `rate`: the file plays faster than real time above 1x."""
    return min(MEASURE, PLAY_SECONDS / rate - SETTLE - 0.5)


def measure(frames, rate=1.0):
    """The figures of the span from SETTLE after the first counted picture, span_seconds long."""
    counted = [(t, n) for t, n in frames if n is not None]
    if not counted:
        return {"error": "no counter seen"}
    length = span_seconds(rate)
    start = counted[0][0] + SETTLE
    end = start + length
    span = [(t, n) for t, n in frames if start <= t < end]
    seen = [(t, n) for t, n in span if n is not None]
    if not seen:
        return {"error": "no counter in the measured span"}
    changes = []  # (time, number) where a new number appears
    previous = None
    backward = 0
    jump = 0
    for t, n in seen:
        if n != previous:
            if previous is not None:
                backward += n < previous
                jump = max(jump, n - previous - 1)
            changes.append((t, n))
            previous = n
    holds = [b[0] - a[0] for a, b in zip(changes, changes[1:])]
    grabbed = [t for t, _ in span]
    gaps = [b - a for a, b in zip(grabbed, grabbed[1:])]
    return {
        "distinct_per_s": len({n for _, n in seen}) / length,
        "changes_per_s": len(changes) / length,
        "longest_hold_ms": max(holds) * 1000 if holds else length * 1000,
        "median_hold_ms": statistics.median(holds) * 1000 if holds else None,
        "backward": backward,
        "largest_jump": jump,
        "unreadable": len(span) - len(seen),
        "grab_fps": len(span) / length,
        "grab_gap_max_ms": max(gaps) * 1000 if gaps else None,
        # A player stopped before the span's end leaves its window black at the end of it.
        "short": seen[-1][0] < end - 0.1,
    }


def play_row(servers, build, path, player, window, keep=None, mpv_vo="gpu", rate=1.0):
    w, h = window
    band = h * 2 // 15
    with tempfile.TemporaryDirectory(dir=servers.folder) as folder:
        recording = os.path.join(folder, "band.nut")
        grab = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-v", "error", "-f", "x11grab", "-draw_mouse", "0", "-framerate", str(GRAB_FPS),
             "-video_size", f"{w}x{band}", "-i", f"{servers.display}.0+0,0", "-fps_mode", "passthrough",
             "-c:v", "rawvideo", "-pix_fmt", "gray", "-f", "nut", recording],
            env=servers.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        time.sleep(0.5)
        if player == "mpv":
            cmd = ["mpv", "--no-config", "--really-quiet", f"--geometry={w}x{h}+0+0", "--no-border",
                   "--osc=no", "--osd-level=0", "--cursor-autohide=always", "--ao=pulse", f"--vo={mpv_vo}",
                   f"--length={PLAY_SECONDS / rate}", f"--speed={rate}", path]
            if mpv_vo == "gpu":
                # Xvfb's OpenGL is Mesa's software renderer, which mpv refuses unless told.
                cmd.insert(-1, "--gpu-sw")
        else:
            cmd = [os.path.join(build, "tools", "bench", "osmira-bench"), path, "--window",
                   "--size", f"{w}x{h}", "--seconds", str(PLAY_SECONDS), "--rate", str(rate)] + (
                       ["--gl"] if player == "gl" else [])
        started = time.monotonic()
        proc = subprocess.Popen(cmd, env=servers.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # The sink's block size while this player plays, and a look at the whole window.
        time.sleep(5)
        latency = servers.sink_latency_ms()
        if keep:
            subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
                            "-video_size", f"{w}x{h}", "-i", f"{servers.display}.0+0,0", "-frames:v", "1",
                            keep + "-window.png"], env=servers.env)
        # Ours plays to its end, where it prints what its surface drew; mpv is stopped once the
        # span is recorded.
        until = started + (STARTUP + PLAY_SECONDS / rate + 15 if player != "mpv" else
                           STARTUP + SETTLE + span_seconds(rate) + 0.3)
        try:
            out, err = proc.communicate(timeout=max(0.0, until - time.monotonic()))
        except subprocess.TimeoutExpired:
            stop(proc)
            out, err = proc.communicate()
        wall = time.monotonic() - started
        stop(grab, signal.SIGINT)
        grab_err = grab.stderr.read().decode(errors="replace").strip()
        # Stopped at the end of the span: ours by SIGTERM, mpv then quits with 4.
        if proc.returncode not in (0, -signal.SIGTERM, 4 if player == "mpv" else 0):
            return {"error": f"{player} exited {proc.returncode}: {err.strip()[-300:]}"}
        if not os.path.exists(recording):
            return {"error": f"no recording: {grab_err[-300:]}"}
        frames = read_recording(recording, w, band)
        if keep:
            shutil.copy(recording, keep + "-band.nut")
            with open(keep + "-frames.txt", "w") as listing:
                for t, n in frames:
                    listing.write(f"{t:.4f} {'-' if n is None else n}\n")
    result = measure(frames, rate)
    # What the player itself saw at its surface (ours only): lateness against its clock.
    if player != "mpv":
        result.update({k: v for k, v in keyvalues(out).items() if k.startswith(("drawn_", "av_offset", "pictures_late"))})
    result["sink_block_ms"] = latency
    result["wall_s"] = wall
    return result


def fmt(value, digits=1):
    if value is None:
        return "n/a"
    if isinstance(value, str):
        return value
    return f"{value:.{digits}f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("media")
    parser.add_argument("--sizes", default="1080")
    parser.add_argument("--kinds", default=",".join(KINDS))
    parser.add_argument("--players", default=",".join(PLAYERS))
    parser.add_argument("--sinks", default=",".join(SINKS))
    parser.add_argument("--mpv-vo", default="gpu")
    parser.add_argument("--rates", default="1", help="playback rates, e.g. 1,2,4")
    parser.add_argument("--keep", help="folder for each row's recording, picture list and a window picture")
    args = parser.parse_args()
    sizes = [s for s in args.sizes.split(",") if s]
    kinds = [k for k in args.kinds.split(",") if k]
    players = [p for p in args.players.split(",") if p]
    sinks = [s for s in args.sinks.split(",") if s]
    rates = [float(r) for r in args.rates.split(",") if r]
    for names, known in ((sizes, SIZES), (kinds, KINDS), (players, PLAYERS), (sinks, SINKS)):
        for name in names:
            if name not in known:
                parser.error(f"unknown {name}; one of {', '.join(known)}")
    media = {size: make_media(os.path.join(args.media, "screen"), size) for size in sizes}
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)

    load_before = os.getloadavg()[0]
    servers = Servers()
    rows = []
    probes = {}
    try:
        for sink in sinks:
            servers.small_blocks(sink == "small")
            probe = subprocess.run([os.path.join(args.build, "tools", "bench", "osmira-sink-probe"), "--seconds", "3"],
                                   env=servers.env, capture_output=True, text=True)
            probes[sink] = keyvalues(probe.stdout)
            log(f"sink {sink}: {probe.stdout.strip()}".replace("\n", ", "))
        # The two sinks' rows of a file side by side in time, so that the machine's load
        # changes between them as little as it can.
        for size in sizes:
            window = SIZES[size][1]
            for kind in kinds:
                for sink in sinks:
                    servers.small_blocks(sink == "small")
                    for rate in rates:
                        for player in players:
                            label = f"{size}-{kind}-{sink}-{rate:g}x-{player}"
                            log(f"row {label}")
                            keep = os.path.join(args.keep, label) if args.keep else None
                            result = play_row(servers, args.build, media[size][kind], player, window, keep,
                                              args.mpv_vo, rate)
                            if "error" in result:
                                log(f"  {result['error']}")
                            rows.append((size, kind, sink, rate, player, result))
    finally:
        servers.close()

    print()
    print(f"Screen: the window's counter band recorded at {GRAB_FPS} fps (x11grab), {MEASURE:.0f} s from "
          f"{SETTLE:.0f} s after the first picture; files of {FPS} fps. Sound: PulseAudio null sink. "
          f"1-minute load {load_before:.1f} before, {os.getloadavg()[0]:.1f} after.")
    for sink in sinks:
        p = probes.get(sink, {})
        print(f"- sink {sink}: the player's sound output alone sees its free space grow by "
              f"{fmt(p.get('block_median_ms'))} ms every {fmt(p.get('gap_median_ms'))} ms "
              f"(buffer {fmt(p.get('buffer_ms'))} ms)")
    print()
    print("| file | kind | sink | rate | player | distinct pictures/s | longest hold (ms) | median hold (ms) | backward steps "
          "| largest jump (pictures) | unreadable grabs | grabs/s, longest gap (ms) | sink block (ms) |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    names = {"painter": "ours, painter", "gl": "ours, OpenGL", "mpv": "mpv"}
    for size, kind, sink, rate, player, r in rows:
        file = f"{SIZES[size][0][0]}x{SIZES[size][0][1]}" + (
            f" in {SIZES[size][1][0]}x{SIZES[size][1][1]}" if SIZES[size][0] != SIZES[size][1] else "")
        if "error" in r:
            print(f"| {file} | {kind} | {sink} | {rate:g}x | {names[player]} | {r['error'][:60]} |||||||")
            continue
        short = " (short)" if r["short"] else ""
        print(f"| {file} | {kind} | {sink} | {rate:g}x | {names[player]} | {fmt(r['distinct_per_s'])}{short} | "
              f"{fmt(r['longest_hold_ms'], 0)} | {fmt(r['median_hold_ms'], 0)} | {r['backward']} | {r['largest_jump']} | "
              f"{r['unreadable']} | {fmt(r['grab_fps'])}, {fmt(r['grab_gap_max_ms'], 0)} | {fmt(r['sink_block_ms'], 0)} |")
    # What our surfaces drew, against the presentation clock (the sound the device has played).
    print()
    print("| file | kind | sink | rate | player | drawn per media s | lateness p50 / p95 / p99 / worst (ms) "
          "| longest hold (ms) | picture - sound mean / worst (ms) | dropped late |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for size, kind, sink, rate, player, r in rows:
        if player == "mpv" or "error" in r or "drawn_per_media_s" not in r:
            continue
        file = f"{SIZES[size][0][0]}x{SIZES[size][0][1]}"
        print(f"| {file} | {kind} | {sink} | {rate:g}x | {names[player]} | {fmt(r['drawn_per_media_s'])} | "
              f"{fmt(r['drawn_late_p50_ms'])} / {fmt(r['drawn_late_p95_ms'])} / {fmt(r['drawn_late_p99_ms'])} / "
              f"{fmt(r['drawn_late_worst_ms'])} | {fmt(r['drawn_hold_max_ms'], 0)} | "
              f"{fmt(r['av_offset_mean_ms'])} / {fmt(r['av_offset_worst_ms'])} | {fmt(r.get('pictures_late'), 0)} |")
    return 0 if all("error" not in r for *_, r in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
