#pragma once
#include "player/SoundOutput.h"

#include <QAudioFormat>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <deque>

class Decoder;
class QIODevice;
struct AVFrame;

// The presentation side of a session: a bounded queue of decoded frames in decode order and
// the thread that takes them off it, writing sound to the audio device and handing pictures
// to the interface thread through Decoder::Paint.
//
// Pacing: with sound, a presentation clock follows the sound the device has played (what was
// written less what it still holds, as the output reports it), smoothed and run on a
// monotonic clock between reports; each picture is shown when its timestamp is due on that
// clock, whatever its place among the sound frames of the queue. The sound is fed in pieces
// that never wait for room, so a device that takes sound in large blocks does not hold the
// pictures back. Without sound, and once the sound has ended, pictures are shown at their
// timestamps divided by the rate, against the monotonic clock.
//
// Threads:
// - running and playing are written without the mutex by the interface and decoder threads,
//   followed by waking the relevant condition; `first` is set with the flush of a seek
//   (Seeked) and cleared by this thread, both under the mutex;
// - the queue, `flushes` and `holding` are only touched under the mutex; Push runs on the
//   decoder thread, Flush on the interface and decoder threads; one mutex guards them all,
//   and every wait on its three conditions re-checks `running`;
// - the published clock (`clockMedia`, `clockAt`, `clockSpeed`) is written by this thread and
//   read by any under `clockLock`;
// - the session set-up (format, device, audio, base, step) is written by the decoder thread
//   only while this thread is not running;
// - everything under "Player thread only" belongs to run().
// Frames: Push takes ownership; a queued frame belongs to the queue, a taken picture to the
// receiver of Paint, a taken sound frame to this thread until it is written and freed.
class Player : public QThread
{
    Q_OBJECT
public:
    // Sample frames the device buffer holds.
    static constexpr int BufferFrames = 10240;
    // Frames of one kind (sound, pictures) the decoder may queue before Push waits. Pictures
    // wait in the queue for their moment while the sound queued after them goes to the device.
    static constexpr int Capacity = 16;

    explicit Player(Decoder *decoder);
    ~Player() override;

    // The session's presentation runs (cleared to end it).
    std::atomic<bool> running{false};
    // Playing rather than paused.
    std::atomic<bool> playing{false};
    // After a seek: drop sound until the first picture has been shown.
    std::atomic<bool> first{false};
    // No more sound comes before the next seek (the end of the file was read): the clock runs
    // on by itself once the device has played what it holds.
    std::atomic<bool> soundDone{false};
    // Bytes of sound written since the run began or the last seek: the filling after either
    // ends once a device buffer's worth went. Cleared by Present and Seeked, grown by this
    // thread.
    std::atomic<qint64> fed{0};
    // Clock time (ns) at which the device would run dry if nothing more were written: the
    // sound it held when this thread last looked at its free space, from then on. -1 before
    // any sound of the current position was written. Cleared by Present and Seeked.
    std::atomic<qint64> dryAt{-1};
    // Sample frames of sound in the queue, not yet taken. Under the mutex; read without it.
    std::atomic<qint64> queuedSamples{0};
    // Bytes of sound written to the device in this run (for the player's own checks).
    std::atomic<qint64> written{0};
    // Pictures dropped because they came later than one picture's time after their moment.
    std::atomic<int> late{0};
    // The session has sound but no device took it: its pictures pace themselves. Set by
    // Present before the run and by this thread when it cannot open the device.
    std::atomic<bool> silent{false};

    // --- session set-up, written while the thread does not run
    QAudioFormat format;
    SoundDevice device;
    bool audio = false;         // the session has sound; without it pictures pace themselves
    bool video = false;         // the session has pictures: they play on when no device takes the sound
    double base = 0;            // seconds per picture timestamp unit
    double step = 0.04;         // seconds per picture when a picture has no timestamp

    // Marks a picture to be shown at its timestamp even though the session has sound: there
    // is no sound left to pace it.
    static void SetOwnPace(AVFrame *frame, bool own);
    static bool OwnPace(const AVFrame *frame);
    // The media span (seconds) a sound frame plays: after the tempo filter a frame's own
    // timestamps count output samples, not seconds of the item.
    static void SetSpan(AVFrame *frame, double from, double to);

    // Takes ownership of the frame; waits while the queue holds Capacity frames of its kind.
    void Push(AVFrame *frame);
    // Releases every queued frame.
    void Flush();
    // Releases every queued frame and starts the clock anew at the new position: with
    // `picture`, at the first picture there, dropping sound until it is shown; else at `at`
    // seconds. One step under the mutex, so no frame taken before it can pass for one of
    // the new position.
    void Seeked(bool picture = true, double at = -1);
    // A whole device buffer of sound was written since the run began or the last seek.
    bool Primed() const { return fed >= qint64(format.bytesPerFrame()) * BufferFrames; }
    // Seconds of sound the device still holds, as far as can be told: what it held at the last
    // look, less the time since (too low when a server takes its sound in blocks, never too
    // high). 0 before any sound of the current position was written.
    double Ahead() const;
    // Seconds of sound the Player can still play without the decoder: what the device holds,
    // as far as Ahead can tell, and what waits in the queue.
    double SoundInHand() const;
    // The presentation clock: the moment of the item (seconds) the learner is at now, -1
    // before anything of the current position was presented. Any thread.
    double Clock() const;
    // Frames queued, with the one taken but not yet presented: 0 means all was presented.
    int Queued();
    // The same, of pictures only.
    int QueuedPictures();
    // Sound is queued or being written: the clock still moves without the decoder.
    bool SoundQueued();
    // Wakes every wait so that a cleared running flag is seen at once.
    void WakeAll();
    // A failure of the sound device: ends the session with `code` and `sub`, unless this run
    // was already told to end (its session is over; the next one may have begun).
    void Error(int code, int sub);

    QMutex mutex;
    QWaitCondition available; // a frame was queued
    QWaitCondition space;     // a frame was taken or the queue emptied
    QWaitCondition resume;    // play was requested, a seek needs a first picture, or a flush

protected:
    void run() override;

private:
    // Releases the queued frames; the mutex is held.
    void Empty();
    // Pictures the queue may hold.
    int PictureRoom() const;
    // Starts the sound device: 0, or the device's error.
    int Open();
    // Without sound (none, or no device): pictures in queue order, each at its timestamp.
    void RunPaced();
    // With sound: the device is fed and each picture shown when the clock reaches it.
    void RunClocked();
    // Shows a picture taken at flush count `taken` unless a flush came since; clears `first`
    // when it was the awaited one.
    void ShowPicture(AVFrame *frame, unsigned taken, bool awaited);
    // Writes what fits of the sound waiting to be written, taking sound frames off the queue
    // as they are needed; never waits for room. False when the device failed.
    bool Feed();
    // Suspends or resumes the device with the learner's pause.
    void Hold(bool paused);
    // The device holds `bytes` of sound now: sets when it would run dry.
    void Held(qint64 bytes);
    // Without sound: waits until the picture is due; false when it must not be shown.
    bool Due(AVFrame *frame, unsigned taken);
    // The clock: takes the device's report and publishes the moment reached; `now` in ns.
    void Tick(qint64 now);
    // The moment of the item that device position `played` (bytes) plays.
    // Beyond the last sound written it stays there, or with `runOn` goes on at the rate.
    double MomentOf(double at, bool runOn);
    // Publishes the clock at `media` seconds, running on at `speed` media seconds per second.
    void Publish(double media, qint64 now, double speed);
    // Starts the clock anew at a new position (a start or a seek).
    void Restart();
    // The first picture at a new position was shown at `time`: the clock starts there; with
    // `runOn`, a picture past the end of the sound, it runs on from there by itself.
    void Anchor(double time, bool runOn);
    // The published clock at `now`.
    double MomentNow(qint64 now) const;
    // Reports the clock's position to the decoder, which tells the view when the second changes.
    void Report();
    // The time (seconds of the item) of a picture, or -1 without a timestamp.
    double PictureTime(const AVFrame *frame) const;

    Decoder *decoder;
    // --- protected by mutex
    QList<AVFrame *> queue;
    int queuedPictures = 0;
    unsigned flushes = 0; // grows with every flush: a picture taken before one is stale
    bool holding = false; // a taken frame is not presented yet: it still counts as queued
    bool holdingPicture = false; // that frame is a picture
    bool holdingSound = false; // a sound frame is being written: it still counts as queued
    bool restart = false; // a seek asked for the clock to start anew
    double restartAt = -1; // ... at this moment; -1: at the first picture

    // --- protected by clockLock: the published clock
    mutable QMutex clockLock;
    double clockMedia = -1;
    qint64 clockAt = 0;
    double clockSpeed = 0;

    // --- Player thread only
    bool sound = false; // sound frames go to the device; else pictures pace themselves
    SoundOutput *output = nullptr;
    QIODevice *sink = nullptr;
    int frameBytes = 0;
    bool suspended = false;
    qint64 anchorAt = -1; // clock time (ns) at which anchorPts was due; -1: none
    int64_t anchorPts = 0;
    // The sound frame being written and how much of it went.
    AVFrame *pending = nullptr;
    qint64 pendingDone = 0;
    unsigned pendingTaken = 0;
    // Device positions (bytes written in this run) and the item's moments they play.
    struct Span
    {
        qint64 from, to;
        double mediaFrom, mediaTo;
    };
    std::deque<Span> spans;
    // Recent device reports: position played (bytes) and when it was last seen (ns); the
    // clock keeps below every one of them carried on at one second per second.
    struct Seen
    {
        qint64 played;
        qint64 at;
    };
    std::deque<Seen> reports;
    qint64 lastReached = -1; // the device position last reported (bytes)
    qint64 reachedAt = 0;    // when it last moved (ns)
    double played = 0;   // device seconds played, as the clock has it (never decreases)
    qint64 playedAt = -1; // when `played` was last moved; -1: the clock has not started
    double lastMedia = -1; // the moment last published; -1 before any at this position
    bool shown = false;    // a picture of the current position was shown
    bool broken = false;   // the device failed: it is closed, never reset
};
