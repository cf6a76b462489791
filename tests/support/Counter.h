#pragma once
// Pictures that carry their own number, drawn by ffmpeg at test time, and the reader of that
// number from a picture as a surface gets it: what the learner sees, not a timestamp.
//
// The counter band is the one of tools/bench/make-media.sh: the top 2/15 of the picture is a
// grid of 16 columns by 2 rows of whole black or white blocks. Column 0 is white over black
// and column 15 black over white (the markers); columns 1-14 carry the picture's number (0 from
// the first picture), most significant bit first, white for 1 in the top row and its
// complement in the bottom row, so that every column checks itself.
#include <QSize>
#include <QString>
#include <QStringList>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace Counter {

// An ffmpeg input: testsrc2 of `size` at `fps` with the counter band over its top.
inline QStringList Input(const QSize &size, int fps)
{
    const int band = size.height() * 2 / 15;
    const QString cells = QStringLiteral(
        "if(eq(X\\,0)\\,255*eq(Y\\,0)\\,if(eq(X\\,15)\\,255*eq(Y\\,1)\\,255*abs(Y-mod(floor(N/pow(2\\,14-X))\\,2))))");
    return {"-f", "lavfi", "-i",
            QStringLiteral("testsrc2=s=%1x%2:r=%3[bg];nullsrc=s=16x2:r=%3,format=gray,geq=lum='%4',"
                           "scale=%1:%5:flags=neighbor,format=yuv420p[c];[bg][c]overlay=0:0:shortest=1")
                .arg(size.width())
                .arg(size.height())
                .arg(fps)
                .arg(cells)
                .arg(band)};
}

// H.264 with a key picture every `gop` pictures and none elsewhere (no scene cuts).
inline QStringList H264(int gop)
{
    return {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", QString::number(gop),
            "-sc_threshold", "0"};
}

// The number a picture carries, or -1 when its band does not check (rgb32 as the painter
// surface gets it, or 8-bit planar YUV as the OpenGL one does).
inline int Read(const AVFrame *frame)
{
    const bool rgb = frame->format == AV_PIX_FMT_RGB32;
    const bool yuv = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
    if ((!rgb && !yuv) || frame->width < 16 || frame->height < 15)
        return -1;
    const int band = frame->height * 2 / 15;
    const auto white = [&](int column, int row) {
        const int x = (2 * column + 1) * frame->width / 32;
        const int y = (2 * row + 1) * band / 4;
        const uint8_t *line = frame->data[0] + y * frame->linesize[0];
        if (yuv)
            return line[x] > 128;
        const quint32 word = reinterpret_cast<const quint32 *>(line)[x];
        return int((word >> 16) & 255) + int((word >> 8) & 255) + int(word & 255) > 3 * 128;
    };
    if (!white(0, 0) || white(0, 1) || white(15, 0) || !white(15, 1))
        return -1;
    int number = 0;
    for (int column = 1; column <= 14; ++column) {
        const bool top = white(column, 0);
        if (top == white(column, 1))
            return -1;
        number = number * 2 + (top ? 1 : 0);
    }
    return number;
}

}
