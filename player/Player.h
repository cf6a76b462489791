#pragma once
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>

class Decoder;
class QAudioOutput;
class QIODevice;
struct AVFrame;

// The presentation side of a session: a bounded queue of decoded frames in decode order and
// the thread that takes them off it, writing sound to the audio device and handing pictures
// to the interface thread through Decoder::Paint.
//
// Pacing: with sound, the device's consumption is the only clock (a picture goes out once the
// sound queued before it has been written). Without sound, and for pictures past the end of
// the sound (marked by the decoder), pictures are shown at their timestamps divided by the
// rate, against a monotonic clock.
//
// Threads:
// - running and playing are written without the mutex by the interface and decoder threads,
//   followed by waking the relevant condition; `first` is set with the flush of a seek
//   (Seeked) and cleared by this thread, both under the mutex;
// - the queue, `flushes` and `holding` are only touched under the mutex; Push runs on the
//   decoder thread, Flush on the interface and decoder threads; one mutex guards them all,
//   and every wait on its three conditions re-checks `running`;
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
    // Frames the decoder may queue before Push waits.
    static constexpr int Capacity = 16;

    explicit Player(Decoder *decoder);
    ~Player() override;

    // The session's presentation runs (cleared to end it).
    std::atomic<bool> running{false};
    // Playing rather than paused.
    std::atomic<bool> playing{false};
    // After a seek: drop sound until the first picture has been shown.
    std::atomic<bool> first{false};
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
    // The session has sound but no device took it: its pictures pace themselves. Set by
    // Present before the run and by this thread when it cannot open the device.
    std::atomic<bool> silent{false};

    // --- session set-up, written while the thread does not run
    QAudioFormat format;
    QAudioDeviceInfo device;
    bool audio = false;         // the session has sound; without it pictures pace themselves
    bool video = false;         // the session has pictures: they play on when no device takes the sound
    double base = 0;            // seconds per picture timestamp unit
    double step = 0.04;         // seconds per picture when a picture has no timestamp

    // Marks a picture to be shown at its timestamp even though the session has sound: there
    // is no sound left to pace it.
    static void SetOwnPace(AVFrame *frame, bool own);
    static bool OwnPace(const AVFrame *frame);

    // Takes ownership of the frame; waits while the queue is full.
    void Push(AVFrame *frame);
    // Releases every queued frame.
    void Flush();
    // Releases every queued frame and asks for the first picture at the new position; one
    // step under the mutex, so no picture taken before it can pass for that first picture.
    void Seeked();
    // A whole device buffer of sound was written since the run began or the last seek.
    bool Primed() const { return fed >= qint64(format.bytesPerFrame()) * BufferFrames; }
    // Seconds of sound the device still holds, as far as can be told: what it held at the last
    // look, less the time since (too low when a server takes its sound in blocks, never too
    // high). 0 before any sound of the current position was written.
    double Ahead() const;
    // Seconds of sound the Player can still play without the decoder: what the device holds,
    // as far as Ahead can tell, and what waits in the queue.
    double SoundInHand() const;
    // Frames queued, with the one taken but not yet presented: 0 means all was presented.
    int Queued();
    // The same, of pictures only.
    int QueuedPictures();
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
    // Starts the sound device: 0, or the device's error.
    int Open();
    // Shows a picture or writes a sound frame taken from the queue, or drops it.
    void Presented(AVFrame *frame, unsigned taken, bool awaited, bool &failed);
    // Writes one sound frame; false when the device failed (the session is then ended).
    bool Write(AVFrame *frame);
    // The device holds `bytes` of sound now: sets when it would run dry.
    void Held(qint64 bytes);
    // Without sound: waits until the picture is due; false when it must not be shown.
    bool Due(AVFrame *frame, unsigned taken);

    Decoder *decoder;
    // --- protected by mutex
    QList<AVFrame *> queue;
    unsigned flushes = 0; // grows with every flush: a picture taken before one is stale
    bool holding = false; // a taken frame is not presented yet: it still counts as queued
    bool holdingPicture = false; // that frame is a picture

    // --- Player thread only
    bool sound = false; // sound frames go to the device; else pictures pace themselves
    QAudioOutput *output = nullptr;
    QIODevice *sink = nullptr;
    int frameBytes = 0;
    qint64 anchorAt = -1; // clock time (ns) at which anchorPts was due; -1: none
    int64_t anchorPts = 0;
};
