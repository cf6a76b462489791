#!/usr/bin/env bash
# The media kinds the benchmarks (and tests) play, made with ffmpeg alone. Run it, or source it
# and call make_media with the same arguments.
#
#   make-media.sh counter OUT WxH SECONDS  H.264 at 30 fps (key picture every 2 s, camera-like
#                                          noise) whose every picture carries its number as a
#                                          counter band (below), with a stereo AAC tone; plain
#   make-media.sh plain  IN OUT   the same streams, packet by packet interleaved, index first
#   make-media.sh frag2  IN OUT   fragmented, 2 s fragments: each fragment holds its 2 s of
#                                 pictures before its 2 s of sound, so a reader gets pictures
#                                 up to ~1 s ahead of the sound (the demuxer follows the file's
#                                 order within 1 s of timestamps)
#   make-media.sh frag05 IN OUT   fragmented, 0.5 s fragments
#   make-media.sh loose  IN OUT   not fragmented, but each stream stored in runs of ~1 s
#                                 (the muxer's chunked interleaving), pictures up to ~0.9 s
#                                 ahead of the sound
#   make-media.sh check  FILE     prints the file's streams in file order as runs
#                                 ("v:0.00-1.97(60)": stream, first and last dts, packets) and
#                                 the most the demuxer delivers pictures ahead of the sound
#
# The counter band: the top 2/15 of the picture is a grid of 16 columns by 2 rows. Column 0 is
# white over black and column 15 black over white (the markers); columns 1-14 carry the
# picture's number (0 from the first picture), most significant bit first, white for 1 in the
# top row and its complement in the bottom row, so every column checks itself. The cells are
# whole blocks of pixels, large enough to survive scaling to a quarter of the size.

make_media() {
  local kind=$1
  local ff=(ffmpeg -y -nostdin -loglevel error)
  case "$kind" in
    counter)
      local out=$2 size=$3 seconds=$4
      local w=${size%x*} h=${size#*x}
      local band=$((h * 2 / 15))
      # 16x2 pixels per picture from the frame number, scaled up without smoothing.
      local cells="if(eq(X\,0)\,255*eq(Y\,0)\,if(eq(X\,15)\,255*eq(Y\,1)\,255*abs(Y-mod(floor(N/pow(2\,14-X))\,2))))"
      local rate=$((w * h * 30 / 12500)) # kb/s: ~5 Mb/s at 1080p, as the other bench media
      "${ff[@]}" -f lavfi -i "testsrc2=s=${size}:r=30,noise=alls=6:allf=t[bg];nullsrc=s=16x2:r=30,format=gray,geq=lum='$cells',scale=${w}:${band}:flags=neighbor,format=yuv420p[c];[bg][c]overlay=0:0:shortest=1" \
        -f lavfi -i "aevalsrc=0.3*sin(440*2*PI*t)|0.3*sin(660*2*PI*t):s=44100" -t "$seconds" \
        -c:v libx264 -preset superfast -g 60 -pix_fmt yuv420p -b:v "${rate}k" -maxrate "$((rate * 6 / 5))k" \
        -bufsize "$((rate * 2))k" -c:a aac -b:a 128k -movflags +faststart "$out"
      ;;
    plain)
      "${ff[@]}" -i "$2" -map 0 -c copy -movflags +faststart "$3"
      ;;
    frag2)
      "${ff[@]}" -i "$2" -map 0 -c copy -movflags +frag_keyframe+empty_moov+default_base_moof \
        -frag_duration 2000000 "$3"
      ;;
    frag05)
      "${ff[@]}" -i "$2" -map 0 -c copy -movflags +frag_keyframe+empty_moov+default_base_moof \
        -frag_duration 500000 "$3"
      ;;
    loose)
      # chunk_duration makes the muxer hand each stream over in runs of that length.
      "${ff[@]}" -i "$2" -map 0 -c copy -chunk_duration 1000000 -movflags +faststart "$3"
      ;;
    check)
      ffprobe -v error -show_entries packet=stream_index,codec_type,dts_time,pos -of csv=p=0 "$2" | python3 -c '
import sys
rows = []
for line in sys.stdin:
    f = line.strip().split(",")
    if len(f) >= 4 and f[2] not in ("", "N/A") and f[3] not in ("", "N/A"):
        rows.append((f[0][0], float(f[2]), int(f[3])))
lead, last = 0.0, {}
for kind, dts, _ in rows:
    last[kind] = dts
    if "v" in last and "a" in last:
        lead = max(lead, last["v"] - last["a"])
runs = []
for kind, dts, _ in sorted(rows, key=lambda r: r[2]):
    if not runs or runs[-1][0] != kind:
        runs.append([kind, dts, dts, 0])
    runs[-1][2] = dts
    runs[-1][3] += 1
print("runs in file order:", len(runs))
print(" ".join("%s:%.2f-%.2f(%d)" % tuple(r) for r in runs[:12]) + (" ..." if len(runs) > 12 else ""))
print("pictures ahead of the sound, most: %.3f s" % lead)
'
      ;;
    *)
      echo "make-media.sh: unknown kind $kind (counter, plain, frag2, frag05, loose, check)" >&2
      return 2
      ;;
  esac
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  make_media "$@"
fi
