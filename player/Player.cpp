#include "player/Player.h"

#include "player/Decoder.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

namespace {
// Sleep between looks at the device's free space.
constexpr int PollMs = 3;
// A picture this late (ns) is shown at once and the clock starts again from it.
constexpr qint64 LateNs = 100'000'000;
// A picture due further ahead than this (ns) has a broken timestamp: shown at once.
constexpr qint64 AheadNs = 10'000'000'000;

// The address that marks a picture pacing itself (AVFrame::opaque is the caller's own).
const char OwnPaceTag = 0;

qint64 Now()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.nsecsElapsed();
}
}

Player::Player(Decoder *owner) : decoder(owner)
{
    moveToThread(this);
}

Player::~Player()
{
    running = false;
    playing = true;
    WakeAll();
    wait();
    Flush();
}

void Player::SetOwnPace(AVFrame *frame, bool own)
{
    frame->opaque = own ? const_cast<char *>(&OwnPaceTag) : nullptr;
}

bool Player::OwnPace(const AVFrame *frame)
{
    return frame->opaque == &OwnPaceTag;
}

void Player::Push(AVFrame *frame)
{
    if (!running) {
        av_frame_free(&frame);
        return;
    }
    QMutexLocker lock(&mutex);
    /* wait for room; a flush or a stop wakes us too */
    while (running && queue.size() >= Capacity)
        space.wait(&mutex);
    if (running) {
        queue.append(frame);
        if (!frame->width)
            queuedSamples += frame->nb_samples;
    } else
        av_frame_free(&frame);
    available.wakeAll();
}

void Player::Flush()
{
    QMutexLocker lock(&mutex);
    Empty();
}

void Player::Seeked()
{
    QMutexLocker lock(&mutex);
    Empty();
    first = true;
    fed = 0;
    dryAt = -1;
}

double Player::SoundInHand() const
{
    const int rate = format.sampleRate();
    return Ahead() + (rate > 0 ? double(queuedSamples) / rate : 0);
}

double Player::Ahead() const
{
    const qint64 at = dryAt;
    return at < 0 ? 0 : qMax<qint64>(at - Now(), 0) / 1e9;
}

void Player::Empty()
{
    for (AVFrame *frame : qAsConst(queue))
        av_frame_free(&frame);
    queue.clear();
    queuedSamples = 0;
    ++flushes;
    space.wakeAll();
    // Wakes a paused Player for a seek's picture, and one waiting for a picture's time,
    // which is stale now.
    resume.wakeAll();
}

int Player::Queued()
{
    QMutexLocker lock(&mutex);
    return queue.size() + (holding ? 1 : 0);
}

int Player::QueuedPictures()
{
    QMutexLocker lock(&mutex);
    int count = holding && holdingPicture ? 1 : 0;
    for (const AVFrame *frame : qAsConst(queue))
        count += frame->width ? 1 : 0;
    return count;
}

void Player::WakeAll()
{
    QMutexLocker lock(&mutex);
    available.wakeAll();
    space.wakeAll();
    resume.wakeAll();
}

void Player::Error(int code, int sub)
{
    {
        // A session begins under the same lock after the previous run was told to end, so a
        // run that still runs here is the current session's.
        QMutexLocker hold(&decoder->sessionLock);
        if (!running)
            return;
        decoder->stop = true;
        running = false;
        playing = true;
    }
    WakeAll();
    Flush();
    emit decoder->Error(code, sub, QString());
}

void Player::run()
{
    written = 0;
    anchorAt = -1;
    sound = audio;
    std::unique_ptr<QAudioOutput> owned;
    if (audio) {
        owned = std::make_unique<QAudioOutput>(device, format);
        output = owned.get();
        const int error = Open();
        if (error == 0) {
            decoder->silentTold = false;
        } else {
            output = nullptr;
            sink = nullptr;
            owned.reset();
            if (!video) {
                Error(4, error);
                return;
            }
            // No sound server, or none answering: a lesson is still worth watching. The next
            // session looks for the device again.
            sound = false;
            silent = true;
            if (running && !decoder->silentTold.exchange(true))
                emit decoder->Silent();
        }
    }

    bool failed = false;
    while (running && !failed) {
        AVFrame *frame = nullptr;
        unsigned taken;
        bool awaited;
        {
            QMutexLocker lock(&mutex);
            /* paused, and no seek asks for a picture */
            while (running && !playing && !first)
                resume.wait(&mutex);
            if (!running)
                break;
            if (queue.isEmpty()) {
                available.wait(&mutex);
                continue;
            }
            frame = queue.takeFirst();
            if (!frame->width)
                queuedSamples -= frame->nb_samples;
            taken = flushes;
            awaited = first;
            holding = true;
            holdingPicture = frame->width != 0;
            space.wakeAll();
        }
        Presented(frame, taken, awaited, failed);
        QMutexLocker lock(&mutex);
        holding = false;
    }

    if (output) {
        // After a failure the output is only closed, never reset.
        if (!failed)
            output->reset();
        output = nullptr;
        sink = nullptr;
        owned.reset();
    }
}

void Player::Presented(AVFrame *frame, unsigned taken, bool awaited, bool &failed)
{
    if (!frame->width) {
        if (awaited || !sound)
            av_frame_free(&frame);
        else
            failed = !Write(frame);
        return;
    }
    if (!sound || OwnPace(frame)) {
        if (!Due(frame, taken)) {
            av_frame_free(&frame);
            return;
        }
    } else {
        // Paced by the sound: a later picture past its end starts the clock from its own showing.
        anchorAt = -1;
    }
    QMutexLocker lock(&mutex);
    // Taken before a flush: it belongs to the position left behind.
    if (taken != flushes) {
        av_frame_free(&frame);
        return;
    }
    if (awaited)
        first = false;
    lock.unlock();
    decoder->Show(frame);
}

int Player::Open()
{
    frameBytes = format.bytesPerFrame();
    output->setBufferSize(frameBytes * BufferFrames);
    sink = output->start();
    const QAudio::Error error = output->error();
    if (!sink || frameBytes <= 0 || (error != QAudio::NoError && error != QAudio::UnderrunError))
        return error != QAudio::NoError ? int(error) : int(QAudio::OpenError);
    return 0;
}

bool Player::Write(AVFrame *frame)
{
    const char *data = reinterpret_cast<const char *>(frame->data[0]);
    qint64 left = qint64(frame->nb_samples) * frameBytes;
    while (left > 0 && running) {
        const QAudio::Error error = output->error();
        if (error != QAudio::NoError && error != QAudio::UnderrunError) {
            av_frame_free(&frame);
            Error(4, int(error));
            return false;
        }
        const int free = output->bytesFree();
        // A stream the sound server has dropped reports no size at all.
        if (free < 0) {
            av_frame_free(&frame);
            Error(4, int(QAudio::IOError));
            return false;
        }
        // A full device holds a whole buffer: the estimate is as good as it gets while waiting.
        if (!first && fed > 0)
            Held(output->bufferSize() - free);
        // Whatever fits, in whole sample frames: PulseAudio starts a stream only once its
        // buffer is full, so waiting for room for a whole frame could wait for ever.
        const qint64 chunk = qMin<qint64>(left, free - free % frameBytes);
        if (chunk <= 0) {
            // A seek (or a passage's jump back) asks for its picture: the rest of this sound
            // belongs to the position left behind, and the picture must not wait for room.
            if (first)
                break;
            // Lets the audio back end deliver its state changes to the output on this thread.
            QCoreApplication::processEvents();
            msleep(PollMs);
            continue;
        }
        const qint64 done = sink->write(data, chunk);
        if (done < 0) {
            av_frame_free(&frame);
            Error(4, int(output->error() != QAudio::NoError ? output->error() : QAudio::IOError));
            return false;
        }
        data += done;
        left -= done;
        written += done;
        // Sound of the position left behind by a seek does not count.
        if (!first && done > 0) {
            fed += done;
            Held(output->bufferSize() - free + done);
        }
        if (done == 0)
            msleep(PollMs);
    }
    av_frame_free(&frame);
    return true;
}

void Player::Held(qint64 bytes)
{
    const qint64 perSecond = format.bytesForDuration(1000000);
    if (perSecond > 0)
        dryAt = Now() + qMax<qint64>(bytes, 0) * 1'000'000'000 / perSecond;
}

bool Player::Due(AVFrame *frame, unsigned taken)
{
    const double rate = qMax(decoder->rate.load(), 0.01);
    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    qint64 due;
    if (anchorAt < 0 || first) {
        due = Now();
    } else if (pts == AV_NOPTS_VALUE || base <= 0) {
        due = anchorAt + qint64(step * 1e9 / rate);
    } else {
        due = anchorAt + qint64(double(pts - anchorPts) * base * 1e9 / rate);
    }
    qint64 now = Now();
    // Going back in time (a new position) or far ahead (a broken timestamp) starts the clock anew.
    if (due < anchorAt || due - now > AheadNs)
        due = now;
    {
        QMutexLocker lock(&mutex);
        while (running && taken == flushes) {
            now = Now();
            if (now >= due)
                break;
            resume.wait(&mutex, ulong(qMax<qint64>((due - now) / 1'000'000, 1)));
        }
        if (!running || taken != flushes)
            return false;
    }
    // Late after a pause or a slow frame: keep the cadence from now on.
    now = Now();
    anchorAt = now - due > LateNs ? now : due;
    if (pts != AV_NOPTS_VALUE)
        anchorPts = pts;
    else
        anchorPts += base > 0 ? int64_t(step / base) : 0;
    return true;
}
