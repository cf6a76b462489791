#include "player/Player.h"

#include "player/Decoder.h"
#include "player/ErrorCodes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <cmath>
#include <limits>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

namespace {
// Longest wait between looks at the device: its free space, for the sound, and the played
// position, for the clock.
constexpr qint64 PollNs = 4'000'000;
// A picture this late (ns) is shown at once and the clock starts again from it.
constexpr qint64 LateNs = 100'000'000;
// A picture due further ahead than this (ns) has a broken timestamp: shown at once.
constexpr qint64 AheadNs = 10'000'000'000;
// How long (ns) a report of the device's played position keeps bounding the clock. Long
// enough to span several of the blocks a sound server takes at once, short enough that a
// device a little faster than this machine's clock does not hold it back.
constexpr qint64 ReportWindowNs = 2'000'000'000;
// A device whose played position has not moved for this long (ns) plays nothing.
constexpr qint64 StuckNs = 200'000'000;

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

QDeadlineTimer After(qint64 ns)
{
    QDeadlineTimer deadline(Qt::PreciseTimer);
    deadline.setPreciseRemainingTime(0, qMax<qint64>(ns, 0), Qt::PreciseTimer);
    return deadline;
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

void Player::SetSpan(AVFrame *frame, double from, double to)
{
    // Microseconds of the item; pkt_dts is free once the frame has left its decoder.
    frame->pts = int64_t(from * 1e6);
    frame->pkt_dts = int64_t(to * 1e6);
}

void Player::Push(AVFrame *frame)
{
    if (!running) {
        av_frame_free(&frame);
        return;
    }
    const bool picture = frame->width != 0;
    QMutexLocker lock(&mutex);
    /* wait for room; a flush or a stop wakes us too */
    while (running && (picture ? queuedPictures >= PictureRoom() : queue.size() - queuedPictures >= Capacity))
        space.wait(&mutex);
    if (running) {
        queue.append(frame);
        if (picture)
            ++queuedPictures;
        else
            queuedSamples += frame->nb_samples;
    } else
        av_frame_free(&frame);
    available.wakeAll();
}

int Player::PictureRoom() const
{
    // The pictures between the clock and the sound written ahead of it wait here: at least
    // half a second of them, or the sound behind them could not be queued in time.
    return qMax(Capacity, int(std::ceil(0.5 / qMax(step, 0.001))));
}

void Player::Flush()
{
    QMutexLocker lock(&mutex);
    Empty();
}

void Player::Seeked(bool picture, double at)
{
    QMutexLocker lock(&mutex);
    Empty();
    first = picture;
    restart = true;
    restartAt = picture ? -1 : at;
    // The first report of the new position says it follows a seek.
    decoder->afterSeek = true;
    soundDone = false;
    fed = 0;
    dryAt = -1;
    // Until the new position is known, the clock stays where the learner left it.
    QMutexLocker hold(&clockLock);
    if (clockMedia >= 0)
        clockMedia += double(Now() - clockAt) / 1e9 * clockSpeed;
    clockAt = Now();
    clockSpeed = 0;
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

double Player::Clock() const
{
    QMutexLocker hold(&clockLock);
    if (clockMedia < 0)
        return -1;
    return clockMedia + double(Now() - clockAt) / 1e9 * clockSpeed;
}

void Player::Empty()
{
    for (AVFrame *frame : std::as_const(queue))
        av_frame_free(&frame);
    queue.clear();
    queuedPictures = 0;
    queuedSamples = 0;
    ++flushes;
    space.wakeAll();
    available.wakeAll();
    // Wakes a paused Player for a seek's picture, and one waiting for a picture's time,
    // which is stale now.
    resume.wakeAll();
}

int Player::Queued()
{
    QMutexLocker lock(&mutex);
    return queue.size() + (holding ? 1 : 0) + (holdingSound ? 1 : 0);
}

int Player::QueuedPictures()
{
    QMutexLocker lock(&mutex);
    return queuedPictures + (holding && holdingPicture ? 1 : 0);
}

bool Player::SoundQueued()
{
    QMutexLocker lock(&mutex);
    return queuedSamples > 0 || holdingSound;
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
    late = 0;
    anchorAt = -1;
    sound = audio;
    suspended = false;
    {
        QMutexLocker lock(&mutex);
        restart = true;
        restartAt = -1;
    }
    std::unique_ptr<SoundOutput> owned;
    if (audio) {
        owned = std::make_unique<SoundOutput>(device, format);
        output = owned.get();
        const int error = Open();
        if (error == 0) {
            decoder->silentTold = false;
        } else {
            output = nullptr;
            sink = nullptr;
            owned.reset();
            if (!video) {
                Error(ErrorCode::Audio, error);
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

    broken = false;
    if (sound)
        RunClocked();
    else
        RunPaced();

    if (pending)
        av_frame_free(&pending);
    {
        QMutexLocker lock(&mutex);
        holdingSound = false;
    }
    if (output) {
        // After a failure the output is only closed, never reset.
        if (!broken)
            output->reset();
        output = nullptr;
        sink = nullptr;
        owned.reset();
    }
}

void Player::RunPaced()
{
    while (running) {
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
            restart = false;
            if (queue.isEmpty()) {
                available.wait(&mutex);
                continue;
            }
            frame = queue.takeFirst();
            if (frame->width)
                --queuedPictures;
            else
                queuedSamples -= frame->nb_samples;
            taken = flushes;
            awaited = first;
            holding = true;
            holdingPicture = frame->width != 0;
            space.wakeAll();
        }
        // Sound without a device is dropped; pictures keep their own time.
        if (!frame->width || !Due(frame, taken))
            av_frame_free(&frame);
        else
            ShowPicture(frame, taken, awaited);
        QMutexLocker lock(&mutex);
        holding = false;
    }
}

void Player::RunClocked()
{
    while (running) {
        {
            QMutexLocker lock(&mutex);
            if (!playing && !first && !restart) {
                lock.unlock();
                Hold(true);
                lock.relock();
                /* paused, and no seek asks for a picture */
                while (running && !playing && !first && !restart)
                    resume.wait(&mutex);
            }
            if (!running)
                break;
            if (restart) {
                restart = false;
                lock.unlock();
                Restart();
                continue;
            }
        }
        if (playing)
            Hold(false);
        // Lets the audio back end deliver its state changes to the output on this thread.
        QCoreApplication::processEvents();
        if (!Feed()) {
            broken = true;
            break;
        }
        const qint64 now = Now();
        Tick(now);

        // The earliest picture: shown when the clock reaches it.
        AVFrame *picture = nullptr;
        unsigned taken = 0;
        bool awaited = false;
        bool ownPace = false;
        qint64 wait = PollNs;
        {
            QMutexLocker lock(&mutex);
            if (restart)
                continue;
            int at = -1;
            for (int i = 0; i < queue.size(); ++i)
                if (queue[i]->width) {
                    at = i;
                    break;
                }
            if (first) {
                // The sound before the seek's first picture belongs to no picture shown.
                const int drop = at < 0 ? queue.size() : at;
                for (int i = 0; i < drop; ++i) {
                    AVFrame *frame = queue.takeFirst();
                    queuedSamples -= frame->nb_samples;
                    av_frame_free(&frame);
                }
                if (drop > 0)
                    space.wakeAll();
                at = at < 0 ? -1 : 0;
            }
            if (at >= 0) {
                AVFrame *head = queue[at];
                const double time = PictureTime(head);
                const double clock = lastMedia < 0 ? -1 : MomentNow(now);
                const double rate = qMax(decoder->rate.load(), 0.01);
                // Past the end of the sound, or the sound has played out and none comes:
                // the picture keeps its own time.
                ownPace = OwnPace(head) && queuedSamples == 0 && !pending;
                bool take = first || !shown || time < 0 || ownPace;
                if (!take) {
                    // Seconds late at the surface, < 0 early: it draws a picture a while after
                    // it is handed over.
                    const double behind = (clock - time) / rate + decoder->lead.load();
                    if (behind >= 0) {
                        take = true;
                        // Later than the time it would have stayed up: the next one is due.
                        if (behind > step / qMin(rate, 1.0) && queuedPictures > 1) {
                            queue.removeAt(at);
                            --queuedPictures;
                            av_frame_free(&head);
                            ++late;
                            space.wakeAll();
                            continue;
                        }
                    } else {
                        wait = qMin(wait, qint64(-behind * 1e9));
                    }
                }
                if (take) {
                    picture = queue.takeAt(at);
                    --queuedPictures;
                    taken = flushes;
                    awaited = first;
                    holding = true;
                    holdingPicture = true;
                    space.wakeAll();
                }
            }
        }
        if (picture) {
            const double time = PictureTime(picture);
            bool show = true;
            if (ownPace)
                show = Due(picture, taken);
            else
                anchorAt = -1;
            if (show) {
                // The first picture at a new position starts the clock; one that keeps its
                // own time carries it on.
                if ((!shown || ownPace) && time >= 0)
                    Anchor(time, ownPace);
                shown = true;
                ShowPicture(picture, taken, awaited);
            } else {
                av_frame_free(&picture);
            }
            QMutexLocker lock(&mutex);
            holding = false;
            continue;
        }
        Report();
        QMutexLocker lock(&mutex);
        if (restart || !running)
            continue;
        // Woken early by a new frame or a flush; at the latest when the next picture is due
        // or the device may want more sound.
        available.wait(&mutex, After(wait));
    }
}

void Player::ShowPicture(AVFrame *frame, unsigned taken, bool awaited)
{
    QMutexLocker lock(&mutex);
    // Taken before a flush: it belongs to the position left behind.
    if (taken != flushes) {
        av_frame_free(&frame);
        return;
    }
    if (awaited)
        first = false;
    lock.unlock();
    const double time = PictureTime(frame);
    decoder->Show(frame);
    // Without sound the pictures carry the position.
    if (!sound && time >= 0) {
        Publish(time, Now(), 0);
        Report();
    }
}

void Player::Hold(bool paused)
{
    if (!output || paused == suspended)
        return;
    suspended = paused;
    reachedAt = Now(); // a paused device does not play
    // A paused device keeps what it holds, so that the clock stops with the picture.
    if (paused)
        output->suspend();
    else
        output->resume();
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

bool Player::Feed()
{
    for (;;) {
        {
            QMutexLocker lock(&mutex);
            if (pending && pendingTaken != flushes) {
                // Sound of the position left behind by a seek.
                av_frame_free(&pending);
                holdingSound = false;
            }
            if (!pending) {
                // No sound until the first picture of a new position is up.
                if (first || !running)
                    return true;
                int at = -1;
                for (int i = 0; i < queue.size(); ++i)
                    if (!queue[i]->width) {
                        at = i;
                        break;
                    }
                if (at < 0)
                    return true;
                pending = queue.takeAt(at);
                queuedSamples -= pending->nb_samples;
                pendingDone = 0;
                pendingTaken = flushes;
                holdingSound = true;
                space.wakeAll();
            }
        }
        const QAudio::Error error = output->error();
        if (error != QAudio::NoError && error != QAudio::UnderrunError) {
            Error(ErrorCode::Audio, int(error));
            return false;
        }
        const int free = output->bytesFree();
        // A stream the sound server has dropped reports no size at all.
        if (free < 0) {
            Error(ErrorCode::Audio, int(QAudio::IOError));
            return false;
        }
        if (fed > 0)
            Held(output->bufferSize() - free);
        const qint64 total = qint64(pending->nb_samples) * frameBytes;
        // Whatever fits, in whole sample frames: PulseAudio starts a stream only once its
        // buffer is full, so waiting for room for a whole frame could wait for ever.
        const qint64 chunk = qMin<qint64>(total - pendingDone, free - free % frameBytes);
        if (chunk <= 0)
            return true;
        const char *data = reinterpret_cast<const char *>(pending->data[0]) + pendingDone;
        const qint64 done = sink->write(data, chunk);
        if (done < 0) {
            Error(ErrorCode::Audio, int(output->error() != QAudio::NoError ? output->error() : QAudio::IOError));
            return false;
        }
        if (done > 0) {
            // The moments of the item these bytes play.
            const double from = pending->pts / 1e6, to = pending->pkt_dts / 1e6;
            const double span = to - from;
            spans.push_back({written, written + done, from + span * pendingDone / total,
                             from + span * (pendingDone + done) / total});
            written += done;
            pendingDone += done;
            fed += done;
            Held(output->bufferSize() - free + done);
        }
        if (pendingDone >= total) {
            QMutexLocker lock(&mutex);
            av_frame_free(&pending);
            holdingSound = false;
            continue;
        }
        return true;
    }
}

void Player::Held(qint64 bytes)
{
    const qint64 perSecond = format.bytesForDuration(1000000);
    if (perSecond > 0)
        dryAt = Now() + qMax<qint64>(bytes, 0) * 1'000'000'000 / perSecond;
}

void Player::Restart()
{
    // The device still plays the sound of the position left behind: the new position's clock
    // starts at its first picture (or at the first sound written for it) and waits there
    // until the device reaches the new sound.
    spans.clear();
    lastMedia = -1;
    shown = false;
    anchorAt = -1;
    if (pending)
        av_frame_free(&pending);
    double at;
    {
        QMutexLocker lock(&mutex);
        holdingSound = false;
        at = restartAt;
        restartAt = -1;
    }
    // Sound alone: the new position is known at once, and reported even while paused.
    if (at >= 0)
        Anchor(at, false);
}

void Player::Anchor(double time, bool runOn)
{
    // A zero-length span at the write position: the device reaches the new position there.
    if (!runOn || spans.empty())
        spans.push_back({written, written, time, time});
    if (lastMedia < 0 || time > lastMedia || runOn)
        lastMedia = time;
    Publish(lastMedia, Now(), runOn ? decoder->rate.load() : 0);
    Report();
}

void Player::Tick(qint64 now)
{
    const qint64 perSecond = format.bytesForDuration(1000000);
    if (!output || perSecond <= 0)
        return;
    const int free = output->bytesFree();
    const qint64 held = qBound(qint64(0), qint64(output->bufferSize() - qMax(free, 0)), written.load());
    const qint64 reached = written - held;

    // The device has played all it was given and no sound waits: the clock runs on by itself
    // when no more sound comes (the end), when only pictures past the end of the sound wait,
    // or when the pictures fill the queue (the file has a gap in its sound, or sound that
    // does not decode: the decoder cannot go on to the sound after them).
    // A device that ran dry starts again only once its buffer is full: what it holds then
    // stays unplayed until more sound comes, and counts as nothing to wait for.
    if (reached != lastReached) {
        lastReached = reached;
        reachedAt = now;
    }
    const bool dry = held == 0 || now - reachedAt > StuckNs;
    bool freeRun = false;
    {
        QMutexLocker lock(&mutex);
        freeRun = dry && !pending && queuedSamples == 0 && (soundDone || queuedPictures > 0);
        if (freeRun && !soundDone && queuedPictures < PictureRoom()) {
            // Only pictures past the end of the sound wait: they are their own clock.
            for (const AVFrame *frame : std::as_const(queue))
                if (frame->width && !OwnPace(frame)) {
                    freeRun = false;
                    break;
                }
        }
    }
    double estimate;
    if (freeRun && playedAt >= 0) {
        estimate = played + double(now - playedAt) / 1e9;
    } else {
        // A device that takes its sound in blocks reports each block as played when it is
        // taken: the played position is a staircase above the sound heard, touching it just
        // before each step. The clock keeps under every recent report carried on at one
        // second per second, which follows the bottom of the staircase.
        if (reports.empty() || reports.back().played != reached)
            reports.push_back({reached, now});
        else
            reports.back().at = now;
        while (reports.size() > 1 && reports.front().at < now - ReportWindowNs)
            reports.pop_front();
        estimate = std::numeric_limits<double>::max();
        for (const Seen &report : reports)
            estimate = qMin(estimate, double(report.played) / perSecond + double(now - report.at) / 1e9);
    }
    if (playedAt < 0 || estimate > played)
        played = estimate;
    playedAt = now;

    if (lastMedia < 0 && spans.empty())
        return; // nothing of the current position was presented yet
    // A picture that keeps its own time may have set the clock running by itself.
    double media = MomentOf(played * perSecond, freeRun);
    if (lastMedia >= 0)
        media = qMax(media, MomentNow(now));
    if (media > lastMedia)
        lastMedia = media;
    Publish(lastMedia, now, 0);
}

double Player::MomentOf(double at, bool runOn)
{
    const qint64 perSecond = format.bytesForDuration(1000000);
    // Spans the device has passed are no longer needed (the last one stays as a reference).
    while (spans.size() > 1 && spans[1].from <= at)
        spans.pop_front();
    for (const Span &span : spans) {
        if (at < span.from)
            return span.mediaFrom;
        if (at < span.to)
            return span.mediaFrom + (span.mediaTo - span.mediaFrom) * (at - span.from) / (span.to - span.from);
    }
    if (spans.empty())
        return lastMedia;
    const Span &last = spans.back();
    if (!runOn || perSecond <= 0)
        return last.mediaTo;
    return last.mediaTo + (at - last.to) / perSecond * decoder->rate.load();
}

double Player::MomentNow(qint64 now) const
{
    QMutexLocker hold(&clockLock);
    return clockMedia < 0 ? -1 : clockMedia + double(now - clockAt) / 1e9 * clockSpeed;
}

void Player::Publish(double media, qint64 now, double speed)
{
    QMutexLocker hold(&clockLock);
    clockMedia = media;
    clockAt = now;
    clockSpeed = speed;
}

void Player::Report()
{
    {
        // The old position's clock is stale once a seek asked for a new one.
        QMutexLocker lock(&mutex);
        if (!running || restart)
            return;
    }
    const double at = Clock();
    if (at >= 0)
        decoder->Report(at);
}

double Player::PictureTime(const AVFrame *frame) const
{
    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    return pts == AV_NOPTS_VALUE || base <= 0 ? -1 : double(pts) * base;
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
            resume.wait(&mutex, After(due - now));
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
