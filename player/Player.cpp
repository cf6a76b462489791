#include "player/Player.h"

extern "C" {
#include <libavutil/frame.h>
}

Player::Player(Decoder *owner) : decoder(owner)
{
    moveToThread(this);
}

Player::~Player()
{
    running = false;
    WakeAll();
    if (isRunning()) {
        quit();
        wait();
    }
    Flush();
}

void Player::Push(AVFrame *frame)
{
    if (!running) {
        av_frame_free(&frame);
        return;
    }
    QMutexLocker lock(&mutex);
    /* wait once for room; a flush or a stop wakes us too */
    if (queue.size() > 15)
        space.wait(&mutex);
    if (running)
        queue.append(frame);
    else
        av_frame_free(&frame);
    available.wakeAll();
}

void Player::Flush()
{
    QMutexLocker lock(&mutex);
    for (AVFrame *frame : qAsConst(queue))
        av_frame_free(&frame);
    queue.clear();
    space.wakeAll();
}

int Player::Queued()
{
    QMutexLocker lock(&mutex);
    return queue.size();
}

void Player::WakeAll()
{
    QMutexLocker lock(&mutex);
    available.wakeAll();
    space.wakeAll();
    resume.wakeAll();
}
