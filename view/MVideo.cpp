#include "view/MVideo.h"

#include <QDeadlineTimer>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

MVideo::~MVideo()
{
    av_frame_free(&frame);
    sws_freeContext(scaler);
}

namespace {
qint64 Now()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
}
}

void MVideo::Handed()
{
    handedAt = frame ? Now() : -1;
}

void MVideo::Drawn()
{
    if (handedAt < 0)
        return;
    if (watcher)
        watcher(frame);
    // Gently: one late paint (the window being moved) should not move every picture.
    const double took = qMin(double(Now() - handedAt) / 1e9, 0.1);
    lag += (took - lag) / 8;
    handedAt = -1;
}

void MVideo::Keep(AVFrame *next, const int *formats)
{
    if (next == frame)
        return; // the same picture handed over again: releasing it would free what we keep
    av_frame_free(&frame);
    if (!next)
        return;
    for (const int *format = formats; *format != -1; ++format)
        if (next->format == *format) {
            frame = next;
            return;
        }

    AVFrame *converted = av_frame_alloc();
    converted->format = formats[0];
    converted->width = next->width;
    converted->height = next->height;
    scaler = sws_getCachedContext(scaler, next->width, next->height, AVPixelFormat(next->format),
                                  next->width, next->height, AVPixelFormat(formats[0]),
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (next->width <= 0 || next->height <= 0 || !scaler || av_frame_get_buffer(converted, 0) < 0
        || sws_scale(scaler, next->data, next->linesize, 0, next->height, converted->data,
                     converted->linesize) <= 0) {
        av_frame_free(&converted); // a picture that cannot be shown leaves the surface cleared
    }
    av_frame_free(&next);
    frame = converted;
}
