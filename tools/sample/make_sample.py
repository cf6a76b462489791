#!/usr/bin/env python3
"""Writes a sample course package for trying the player and the local course server.

The package is a folder holding course.json, the media files named after their item ids
("<id>.dorv", "<id>L.dorv"), the video lesson's caption files ("<id>.fa.vtt", "<id>.en.srt")
and a "data" folder with the pictures. The audio lesson carries its Persian captions inside its
file, as a mov_text stream. Every file is made with ffmpeg from its test sources, or written
here, so the same command gives the same bytes again.

The same package is also written as one file beside the folder, "<out-folder>.zip", with
course.json first and the media stored as they are (they are compressed already); the player's
"Add Course" takes either form.

Usage: make_sample.py <out-folder>
A folder that already holds a complete package is left alone.
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "font", "fb.ttf"))

# The same bytes on every run: no encoder strings or dates in the containers, one fixed
# thread count for x264 (its output depends on it).
BITEXACT = ["-fflags", "+bitexact", "-flags", "+bitexact", "-map_metadata", "-1"]
H264 = ["-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-threads", "2"]
MP4 = ["-movflags", "+faststart", "-f", "mp4"]

VIDEO_SECONDS = 120
CHAPTER_SECONDS = 40  # three chapters: 0, 40 and 80 seconds
AUDIO_SECONDS = 60
FINAL_SECONDS = 30


def ident(label):
    """A stable 24-hex id, so regenerating keeps the ids (and the learner's progress)."""
    return hashlib.sha1(("osmira-sample/" + label).encode()).hexdigest()[:24]


LID = ident("lid")
CID = ident("course")
KEY = hashlib.md5(b"osmira-sample/key").hexdigest()
TOKEN = "sample-" + hashlib.sha1(b"osmira-sample/token").hexdigest()[:20]
DLTOKEN = "sample-download-page"

VIDEO = ident("lesson-video")
AUDIO = ident("lesson-audio")
PAGE = ident("lesson-text")
EXAM = ident("exam")
FINAL = ident("lesson-final")


class Made:
    """The files made so far with their sizes, so an interrupted run goes on where it stopped
    and a file changed since is made again. Kept in a hidden file until the package is whole."""

    def open(self, out):
        self.out = out
        self.path = os.path.join(out, ".made.json")
        self.sizes = {}
        try:
            with open(self.path, encoding="utf-8") as f:
                self.sizes = json.load(f)
        except (OSError, ValueError):
            # A package that was whole once records its media sizes in course.json.
            try:
                with open(os.path.join(out, "course.json"), encoding="utf-8") as f:
                    recorded = files_of(json.load(f))
                self.sizes = {name: size for name, size in recorded.items() if size is not None}
            except (OSError, ValueError, KeyError, TypeError, AttributeError):
                pass

    def whole(self, target):
        name = os.path.relpath(target, self.out)
        return os.path.isfile(target) and self.sizes.get(name) == os.path.getsize(target)

    def add(self, target):
        self.sizes[os.path.relpath(target, self.out)] = os.path.getsize(target)
        with open(self.path + ".part", "w", encoding="utf-8") as f:
            json.dump(self.sizes, f, indent=1)
        os.replace(self.path + ".part", self.path)

    def done(self):
        if os.path.exists(self.path):
            os.remove(self.path)


MADE = Made()


def ffmpeg(args, target, holds=None):
    """Runs ffmpeg into a temporary name and renames it, so a file that exists is whole.
    `holds`: a kind of stream the file must have, or it is made again (a package made before
    that stream was added records the same size for the file without it)."""
    if MADE.whole(target) and (holds is None or has_stream(target, holds)):
        return
    part = target + ".part"
    command = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] + args + [part]
    try:
        subprocess.run(command, check=True)
    except BaseException:
        if os.path.exists(part):
            os.remove(part)
        raise
    os.replace(part, target)
    MADE.add(target)


def caption(text_expression):
    if not os.path.exists(FONT):
        return ""  # the counter of the test picture still tells where playback is
    return (",drawtext=fontfile='%s':text='%s':x=20:y=h-64:fontsize=32:fontcolor=white"
            ":box=1:boxcolor=black@0.55:boxborderw=8" % (FONT, text_expression))


def video(target, seconds, size, rate, crf, audio_rate, text, tone):
    ffmpeg(["-f", "lavfi", "-i", "testsrc=size=%s:rate=%d:duration=%d" % (size, rate, seconds),
            "-f", "lavfi", "-i", "sine=frequency=%d:beep_factor=3:sample_rate=44100:duration=%d" % (tone, seconds),
            "-vf", "format=yuv420p" + caption(text),
            *H264, "-crf", str(crf), "-g", str(rate * 2),
            "-c:a", "aac", "-b:a", "%dk" % audio_rate, "-ac", "1",
            *BITEXACT, *MP4], target)


def has_stream(path, kind):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type",
                          "-of", "default=noprint_wrappers=1:nokey=1", path],
                         capture_output=True, text=True).stdout.split()
    return kind in out


def audio(target, seconds, captions):
    """The tone with the captions inside, as a Persian mov_text stream."""
    ffmpeg(["-f", "lavfi", "-i",
            "sine=frequency=262:beep_factor=2:sample_rate=44100:duration=%d" % seconds,
            "-i", captions, "-map", "0:a", "-map", "1:s",
            "-c:a", "aac", "-b:a", "64k", "-ac", "1", "-c:s", "mov_text",
            *BITEXACT, "-metadata:s:s:0", "language=per", *MP4], target, holds="subtitle")


# The video lesson's captions, in Persian and in English: (start, end, Persian, English).
# Mixed directions on purpose: Latin words, numbers and formulas inside Persian lines.
VIDEO_CAPTIONS = [
    (0.5, 4.5, "به درس نخست خوش آمدید", "Welcome to the first lesson"),
    (5, 9.5, "در این درس با پخش‌کنندهٔ Osmira آشنا می‌شویم", "In this lesson we meet the Osmira player"),
    (10, 14.5, "کلید C زیرنویس را روشن و خاموش می‌کند", "The C key turns the captions on and off"),
    (15, 19.5, "سرعت پخش از 0.5x تا 4x تغییر می‌کند", "The playback rate goes from 0.5x to 4x"),
    (20, 24.5, "فرمول E = mc² را ببینید", "Look at the formula E = mc²"),
    (25, 29.5, "انرژی برابر است با جرم ضرب در مجذور سرعت نور",
     "Energy equals mass times the speed of light squared"),
    (30, 34.5, "نسخهٔ 5.2 پخش‌کننده هر سه فصل را نشان می‌دهد", "Version 5.2 of the player shows all three chapters"),
    (35, 39.5, "با کلید N در همین لحظه یادداشتی بنویسید", "Press N to write a note at this moment"),
    (40, 44.5, "فصل ۲: میانه", "Chapter 2: the middle"),
    (45, 49.5, "در جست‌وجوی دوره واژه‌ای از زیرنویس‌ها را بنویسید", "Search the course for a word of the captions"),
    (50, 54.5, "نتیجه، درس و لحظهٔ آن را نشان می‌دهد", "A result shows the lesson and its moment"),
    (55, 59.5, "متن کامل درس در پنل Transcript است", "The whole text is in the transcript pane"),
    (60, 64.5, "قانون دوم Newton: F = ma", "Newton's second law: F = ma"),
    (65, 69.5, "شتاب گرانش حدود 9.8 متر بر مجذور ثانیه است", "Gravity accelerates at about 9.8 metres per second squared"),
    (70, 74.5, "این واژه <b>پررنگ</b> و این یکی <i>کج</i> است", "This word is <b>bold</b> and this one <i>italic</i>"),
    (75, 79.5, "پاسخ را در آزمون بخش دوم بدهید", "Give the answer in the exam of the second part"),
    (80, 84.5, "فصل ۳: پایان", "Chapter 3: the end"),
    (85, 89.5, "عدد π تقریباً 3.14 است", "π is about 3.14"),
    (90, 96, "از همراهی شما سپاسگزاریم\nدرس بعدی صوتی است", "Thank you for watching\nThe next lesson is audio"),
]

# The audio lesson's captions, inside its file.
AUDIO_CAPTIONS = [
    (1, 5.5, "این درس صوتی است و زیرنویسش درون فایل آن است"),
    (7, 11.5, "صدای بوق هر ثانیه تکرار می‌شود"),
    (13, 17.5, "بسامد این صدا 262 هرتز است: نت C"),
    (19, 23.5, "زیرنویس درون فایل MP4 با قالب mov_text آمده است"),
    (25, 29.5, "در جست‌وجوی دوره این خط‌ها هم پیدا می‌شوند"),
    (40, 44.5, "فرمول E = mc² را در درس نخست دیدیم"),
]


def clock(seconds, comma):
    ms = int(round(seconds * 1000))
    return "%02d:%02d:%02d%s%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, comma, ms % 1000)


def srt(cues):
    return "".join("%d\n%s --> %s\n%s\n\n" % (n + 1, clock(a, ","), clock(b, ","), text)
                   for n, (a, b, text) in enumerate(cues))


def vtt(cues):
    return "WEBVTT\n\n" + "".join("%s --> %s\n%s\n\n" % (clock(a, "."), clock(b, "."), text) for a, b, text in cues)


def text_file(target, text):
    """Writes a text file whole or not at all; the same text leaves it as it is."""
    data = text.encode("utf-8")
    try:
        with open(target, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(target + ".part", "wb") as f:
        f.write(data)
    os.replace(target + ".part", target)


# The caption files beside a lesson's media, by item id.
SIDECARS = {VIDEO: ["fa.vtt", "en.srt"]}


def picture(target, source):
    ffmpeg(["-f", "lavfi", "-i", source, "-frames:v", "1", *BITEXACT, "-f", "image2", "-c:v", "png"], target)


def milliseconds(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration",
                          "-of", "default=noprint_wrappers=1:nokey=1", path],
                         check=True, capture_output=True, text=True).stdout.strip()
    return int(round(float(out) * 1000))


def size(path):
    return os.path.getsize(path)


def course(out):
    """course.json of the package whose files are already in `out`."""
    media = lambda name: os.path.join(out, name)
    info = {
        "_id": CID,
        "name": "دورهٔ نمونهٔ اسمیرا",
        "desc": "<div>دوره‌ای کوتاه برای آزمودن پخش‌کننده: یک درس ویدیویی با سه فصل، "
                "یک درس صوتی، یک صفحهٔ متنی و یک آزمون.</div>",
        "img": "course.png",
    }
    questions = [
        {"_id": ident("q1"), "desc": "<div>درس ویدیویی این دوره چند فصل دارد؟</div>",
         "opts": ["سه فصل", "دو فصل", "چهار فصل", "یک فصل"]},
        {"_id": ident("q2"), "desc": "<div>رنگ غالب این تصویر کدام است؟</div>", "img": "question.png",
         "opts": ["آبی", "قرمز", "سبز"]},
        {"_id": ident("q3"), "desc": "<div>درس صوتی همراه با تصویر پخش می‌شود.</div>",
         "opts": ["درست", "نادرست"]},
        {"_id": ident("q4"), "desc": "<div>حداقل نمرهٔ قبولی این آزمون چند درصد است؟</div>",
         "opts": ["۶۰ درصد", "۵۰ درصد", "۱۰۰ درصد", "۸۰ درصد"]},
        {"_id": ident("q5"), "desc": "<div>پس از مردود شدن، چه مدت باید برای آزمون دوباره صبر کرد؟</div>",
         "opts": ["یک دقیقه", "یک ساعت", "یک روز"]},
    ]
    data = [
        {"_id": ident("segment-1"), "type": "seg", "stat": 1, "name": "بخش نخست: درس‌ها",
         "desc": "<div>درس‌های ویدیویی، صوتی و متنی</div>"},
        {"_id": VIDEO, "type": "vid", "stat": 1, "name": "درس ۱: آشنایی با پخش‌کننده",
         "desc": "<div>ویدیویی دودقیقه‌ای با سه فصل؛ نسخهٔ کم‌حجم هم دارد.</div>",
         "time": milliseconds(media(VIDEO + ".dorv")),
         "size": [size(media(VIDEO + ".dorv")), size(media(VIDEO + "L.dorv"))],
         "cdn": [1, 1], "img": "",
         "items": [{"name": "فصل ۱: شروع", "time": 0},
                   {"name": "فصل ۲: میانه", "time": CHAPTER_SECONDS},
                   {"name": "فصل ۳: پایان", "time": 2 * CHAPTER_SECONDS}]},
        {"_id": AUDIO, "type": "aud", "stat": 1, "name": "درس ۲: شنیدنی",
         "desc": "<div>درسی صوتی که تصویرش هنگام پخش نمایش داده می‌شود.</div>",
         "time": milliseconds(media(AUDIO + ".dorv")),
         "size": [size(media(AUDIO + ".dorv")), 0],
         "cdn": [1, 0], "img": "audio.png", "items": []},
        {"_id": PAGE, "type": "txt", "stat": 1, "name": "درس ۳: خواندنی", "desc": "",
         "time": 2,
         "text": "<div><h3>صفحهٔ متنی نمونه</h3>"
                 "<p>این صفحه متنی کوتاه و یک تصویر دارد. تصویر از پوشهٔ دادهٔ دوره خوانده می‌شود.</p>"
                 "<p><img src=\"/img/page.png\" width=\"480\"/></p>"
                 "<p>پس از خواندن این صفحه، آزمون بخش دوم را بگذرانید تا درس پایانی باز شود.</p></div>",
         "imgs": ["page.png"]},
        {"_id": ident("segment-2"), "type": "seg", "stat": 1, "name": "بخش دوم: سنجش",
         "desc": "<div>آزمون و درس پایانی</div>"},
        {"_id": EXAM, "type": "exm", "stat": 1, "name": "آزمون بخش نخست",
         "desc": "<div>پنج پرسش چندگزینه‌ای؛ پیش‌نیاز درس پایانی.</div>",
         "exam": {"time": 5, "mark": 60, "wait": 1, "preq": 1, "online": 1},
         "items": questions},
        {"_id": FINAL, "type": "vid", "stat": 1, "name": "درس پایانی: جمع‌بندی",
         "desc": "<div>پس از قبولی در آزمون باز می‌شود.</div>",
         "time": milliseconds(media(FINAL + ".dorv")),
         "size": [size(media(FINAL + ".dorv")), 0],
         "cdn": [3, 0], "img": "", "items": [{"name": "جمع‌بندی", "time": 0}]},
    ]
    return {"lid": LID, "cid": CID, "token": TOKEN, "key": KEY, "dltoken": DLTOKEN,
            "info": info, "data": data, "learner": {"exams": []}}


def files_of(package):
    """Every file a package names, with the size it must have (None: any size)."""
    names = {}
    for item in package["data"]:
        if item.get("type") in ("vid", "aud"):
            sizes = item.get("size", [0, 0])
            names[item["_id"] + ".dorv"] = sizes[0]
            for sidecar in SIDECARS.get(item["_id"], []):
                names[item["_id"] + "." + sidecar] = None
            if len(sizes) > 1 and sizes[1]:
                names[item["_id"] + "L.dorv"] = sizes[1]
        if item.get("img"):
            names[os.path.join("data", item["img"])] = None
        for name in item.get("imgs", []):
            names[os.path.join("data", name)] = None
        for question in item.get("items", []) if item.get("type") == "exm" else []:
            if question.get("img"):
                names[os.path.join("data", question["img"])] = None
    if package["info"].get("img"):
        names[os.path.join("data", package["info"]["img"])] = None
    return names


def complete(out):
    try:
        with open(os.path.join(out, "course.json"), encoding="utf-8") as f:
            package = json.load(f)
        for name, expected in files_of(package).items():
            path = os.path.join(out, name)
            if not os.path.isfile(path) or (expected is not None and os.path.getsize(path) != expected):
                return False
        return True
    except (OSError, ValueError, KeyError, TypeError, AttributeError):
        return False


def write_zip(out):
    """<out>.zip: the package folder as one file, the same bytes on every run."""
    target = out.rstrip(os.sep) + ".zip"
    if os.path.isfile(target) and os.path.getmtime(target) >= os.path.getmtime(os.path.join(out, "course.json")):
        return target
    names = ["course.json"] + sorted(files_of(json.load(open(os.path.join(out, "course.json"), encoding="utf-8"))))
    with zipfile.ZipFile(target + ".part", "w", zipfile.ZIP_STORED, allowZip64=True) as z:
        for name in names:
            info = zipfile.ZipInfo(name.replace(os.sep, "/"), date_time=(2024, 1, 1, 0, 0, 0))
            info.external_attr = 0o644 << 16
            with open(os.path.join(out, name), "rb") as src, z.open(info, "w", force_zip64=True) as dst:
                shutil.copyfileobj(src, dst, 1 << 20)
    os.replace(target + ".part", target)
    return target


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_sample.py <out-folder>")
    out = os.path.abspath(sys.argv[1])
    if complete(out):
        print("sample course already complete in", out, "and", write_zip(out))
        return
    for tool in ("ffmpeg", "ffprobe"):
        if shutil.which(tool) is None:
            sys.exit("make_sample: %s is needed" % tool)
    MADE.open(out)
    # The package must not be taken for whole while it is rebuilt.
    if os.path.exists(os.path.join(out, "course.json")):
        os.remove(os.path.join(out, "course.json"))
    os.makedirs(os.path.join(out, "data"), exist_ok=True)
    data = lambda name: os.path.join(out, "data", name)

    picture(data("course.png"), "smptehdbars=size=640x360")
    picture(data("audio.png"), "mandelbrot=size=640x360:end_pts=1")
    picture(data("page.png"), "testsrc2=size=480x270")
    picture(data("question.png"), "color=c=0x1f5fbf:size=320x180")

    chapters = "Chapter %{eif\\:trunc(t/" + str(CHAPTER_SECONDS) + ")+1\\:d}"
    video(os.path.join(out, VIDEO + ".dorv"), VIDEO_SECONDS, "640x360", 25, 30, 64, chapters, 330)
    video(os.path.join(out, VIDEO + "L.dorv"), VIDEO_SECONDS, "320x180", 15, 34, 32, chapters, 330)
    text_file(os.path.join(out, VIDEO + ".fa.vtt"), vtt([(a, b, fa) for a, b, fa, _ in VIDEO_CAPTIONS]))
    text_file(os.path.join(out, VIDEO + ".en.srt"), srt([(a, b, en) for a, b, _, en in VIDEO_CAPTIONS]))
    # Written outside the package: only the stream made from it belongs there.
    inside = out.rstrip(os.sep) + ".audio-captions.srt"
    text_file(inside, srt(AUDIO_CAPTIONS))
    try:
        audio(os.path.join(out, AUDIO + ".dorv"), AUDIO_SECONDS, inside)
    finally:
        os.remove(inside)
    video(os.path.join(out, FINAL + ".dorv"), FINAL_SECONDS, "640x360", 25, 30, 64, "Final lesson", 440)

    package = course(out)
    target = os.path.join(out, "course.json")
    with open(target + ".part", "w", encoding="utf-8") as f:
        json.dump(package, f, ensure_ascii=False, indent=1)
        f.write("\n")
    os.replace(target + ".part", target)  # last: its presence marks the package whole
    if not complete(out):
        sys.exit("make_sample: the package in %s does not check out" % out)
    MADE.done()
    print("sample course written to", out, "and", write_zip(out))


if __name__ == "__main__":
    main()
