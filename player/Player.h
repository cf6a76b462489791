#pragma once
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>

class Decoder;
struct AVFrame;

// The presentation side of a session: a bounded queue of decoded frames in decode order,
// its mutex and three wait conditions, and the flags the decoder and the interface thread
// use to pause, resume and end it.
//
// Not here yet: the presentation thread itself (writing audio to the sound device and
// emitting pictures through Decoder::Paint) and the audio output it owns. Until then the
// thread is never started and nothing takes frames off the queue; the decoder's stand-in
// stream steps push nothing.
//
// Threads: running, playing and first are written without the mutex by the interface and
// decoder threads, followed by waking the relevant condition. The queue is only touched
// under the mutex; Flush may be called from the interface thread and the decoder thread.
class Player : public QThread
{
    Q_OBJECT
public:
    explicit Player(Decoder *decoder);
    ~Player() override;

    // The session's presentation runs (cleared to end it).
    std::atomic<bool> running{false};
    // Playing rather than paused.
    std::atomic<bool> playing{false};
    // After a seek: drop audio until the first picture has been shown.
    std::atomic<bool> first{false};

    // Takes ownership of the frame; blocks once while the queue is full.
    void Push(AVFrame *frame);
    // Releases every queued frame.
    void Flush();
    int Queued();
    // Wakes every wait so that a cleared running flag is seen at once.
    void WakeAll();

    QMutex mutex;
    QWaitCondition available; // a frame was queued
    QWaitCondition space;     // a frame was taken or the queue emptied
    QWaitCondition resume;    // play was requested or a seek needs a first picture

private:
    Decoder *decoder;
    // --- protected by mutex
    QList<AVFrame *> queue;
};
