#pragma once
#include <QMetaType>
#include <QSize>
#include <QThread>
#include <atomic>

class WMedia;
struct AVFrame;
Q_DECLARE_OPAQUE_POINTER(WMedia *)
Q_DECLARE_METATYPE(WMedia *)
Q_DECLARE_OPAQUE_POINTER(AVFrame *)
Q_DECLARE_METATYPE(AVFrame *)

// The playback engine: one long-lived thread that plays one media item at a time.
// Control calls come from the interface thread; the flags they set are atomics read by
// the decoder thread's packet loop.
class Decoder : public QThread
{
    Q_OBJECT
public:
    enum JDIR { JTO = 0, JBACK = 1, JFORE = 16 };

    Decoder();
    ~Decoder() override;

    // Last reported position in whole seconds; the interface thread reads it for skips.
    std::atomic<int> position{-1};
    // Start requests queued or running.
    std::atomic<int> pending{0};

    virtual void Init();
    virtual bool Play(int state);
    virtual void Jump(int second, JDIR dir);
    virtual void Rate(double rate);
    virtual void Gain(double gain);
    virtual void Resize(const QSize &size);
    virtual void Stop(bool wait);

signals:
    void Started(WMedia *media, int width, int height);
    void Downloading(int seconds);
    void Loading(double fraction, const QString &text);
    void Playing(int second, bool afterSeek);
    void Paint(AVFrame *frame);
    void Error(int code, int sub, const QString &text);

protected:
    // --- written by the interface thread, read by the decoder thread
    std::atomic<double> rate{1.0};
    std::atomic<double> gain{1.0};
    std::atomic<bool> stop{true};
    std::atomic<bool> resize{false};
    std::atomic<bool> ratePending{false};
    std::atomic<bool> gainPending{false};
    std::atomic<bool> seekPending{false};
    std::atomic<bool> started{false};
    std::atomic<int> target{0};
    std::atomic<int> downloaded{-1};
    std::atomic<int> width{0};
    std::atomic<int> height{0};
    std::atomic<int> seekFlags{JTO};
};
