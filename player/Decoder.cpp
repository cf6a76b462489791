#include "player/Decoder.h"

extern "C" {
#include <libavutil/log.h>
}

Decoder::Decoder()
{
    moveToThread(this);
    av_log_set_level(AV_LOG_QUIET);
}

Decoder::~Decoder()
{
    if (isRunning()) {
        quit();
        wait();
    }
}

void Decoder::Init()
{
    start(QThread::InheritPriority);
}

bool Decoder::Play(int state)
{
    if (stop)
        return false;
    return state != 0;
}

void Decoder::Jump(int second, JDIR dir)
{
    if (seekPending || !started)
        return;
    target = second;
    if (second > downloaded)
        return;
    seekFlags = dir;
    seekPending = true;
}

void Decoder::Rate(double value)
{
    rate = value;
    ratePending = true;
}

void Decoder::Gain(double value)
{
    gain = value;
    gainPending = true;
}

void Decoder::Resize(const QSize &size)
{
    width = size.width();
    height = size.height();
    resize = true;
}

void Decoder::Stop(bool wait)
{
    stop = true;
    if (wait) {
        quit();
        QThread::wait();
    }
}
