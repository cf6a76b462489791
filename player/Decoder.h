#pragma once
#include "player/SoundOutput.h"

#include <QAudioFormat>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QMetaType>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QThread>
#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <vector>

class WMedia;
class Player;
class Downloader;
struct AVCodecContext;
struct AVFilterGraph;
struct AVFilterContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;
Q_DECLARE_OPAQUE_POINTER(WMedia *)
Q_DECLARE_METATYPE(WMedia *)
Q_DECLARE_OPAQUE_POINTER(AVFrame *)
Q_DECLARE_METATYPE(AVFrame *)

// The engine's failure value, thrown by value on the decoder thread and caught by the session
// routine, which turns it into the Error signal. Never thrown through FFmpeg: a callback that
// fails records it and returns an AVERROR code instead.
struct EX
{
    EX(int code, int sub, const QString &text = QString()) : code(code), sub(sub), text(text) {}
    int code;
    int sub;
    QString text;
};

// One owner for each FFmpeg object of a session.
namespace FF {
struct FormatCloser { void operator()(AVFormatContext *p) const; };
struct IOFree { void operator()(AVIOContext *p) const; }; // frees the buffer FFmpeg may have replaced
struct CodecFree { void operator()(AVCodecContext *p) const; };
struct GraphFree { void operator()(AVFilterGraph *p) const; };
struct FrameFree { void operator()(AVFrame *p) const; };
struct PacketFree { void operator()(AVPacket *p) const; };
using Format = std::unique_ptr<AVFormatContext, FormatCloser>;
using IO = std::unique_ptr<AVIOContext, IOFree>;
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Graph = std::unique_ptr<AVFilterGraph, GraphFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
}

// The playback engine: one long-lived thread that plays one media item at a time.
//
// Threads:
// - interface thread: Init, Open, Start, Play, Jump, JumpExact, Rate, Gain, Resize, Stop write
//   the control atomics below (and the Player's flags) and never wait, except Stop(true) at
//   exit; Repeat writes the passage under passageLock;
// - decoder thread: the session (START, Prepare, Decode, the media source callbacks Read and
//   Seek) owns every FFmpeg object and the session fields;
// - downloader thread: writes the media file and calls DownloadedNow() after each chunk,
//   which reads only the index snapshot and the cursor under `progress`;
// - Player thread: reads `rate` and `lead` to pace pictures, emits Paint; reports the
//   presentation clock's position (Report writes `position` and emits Playing; a seek's
//   Player::Seeked sets `afterSeek` for the first report after it); when the sound device
//   fails, sets `stop` and emits Error (Player::Error; `stop` under `sessionLock`, so that a
//   late failure of a stopped run cannot end the session after it); emits Silent.
// - device look-up (a std::async thread per session, started by Prepare): runs OutputDevice
//   only; the decoder thread takes its result from `deviceLookup` in PreAudio, or waits for
//   it in Teardown.
// Frames: the decoder thread allocates each filtered frame and Player::Push takes it; the
// reusable packet and frames never leave this thread, nor do the picture and the sound an
// exact seek holds back until it has found the picture at its moment.
// The media file is shared with the Downloader; every seek+read or seek+write on it holds
// the downloader's file lock.
class Decoder : public QThread
{
    Q_OBJECT
    friend class Downloader;
    friend class Player;

public:
    enum JDIR { JTO = 0, JBACK = 1, JFORE = 16 };

    Decoder();
    ~Decoder() override;

    // Last reported position in whole seconds; the interface thread reads it for skips.
    std::atomic<int> position{-1};
    // Start requests queued or running.
    std::atomic<int> pending{0};
    // When the last jump back to a passage's start was asked for (steady clock, ns), for
    // measuring it against a seek.
    std::atomic<qint64> jumpedBack{0};

    virtual void Init();
    // The course folder that holds the media files and the path of the course on the content
    // hosts ("." + domain + segments + "/"); called while no session runs.
    virtual void Open(const QDir &folder, const QString &downloadPath);
    virtual void Start(WMedia *media);
    virtual bool Play(int state);
    // To a key picture near `second` (JTO: the one at or after it, JBACK: at or before it,
    // JFORE: after it): the first picture comes at once. The seek slider and the skips.
    virtual void Jump(int second, JDIR dir);
    // To the very moment `seconds`: decoding starts at the key picture before it, and the
    // first picture shown is the one on screen at that moment, the first sound the sound
    // from it on. For a moment the learner chose in a list (a note, a caption cue, a search
    // result); with key pictures seconds apart it takes longer than Jump.
    virtual void JumpExact(double seconds);
    virtual void Rate(double rate);
    virtual void Gain(double gain);
    virtual void Resize(const QSize &size);
    // Pictures are drawn `seconds` after Paint hands them over: they go out that much early.
    void Lead(double seconds) { lead = qBound(0.0, seconds, 0.1); }
    virtual void Stop(bool wait);
    // Repeats the passage from `from` to `to` seconds of the item until it is cleared (`to`
    // not after `from`): when playback that entered the passage reaches `to`, what was
    // decoded before it is presented and the session seeks back to `from` as JumpExact
    // does. A seek elsewhere keeps the passage; one past `to` plays on from there, so a
    // passage never traps the learner. A new session clears it.
    virtual void Repeat(double from, double to);

    // The moment of the item the learner is at, in seconds: the presentation clock, finer
    // than `position`; -1 before the session has one.
    double Clock() const;
    // Where a passage set now starts: the clock itself, -1 before the session has one. Its
    // repeats land on the picture shown at that moment.
    double Moment() const;

    // How far into the item the downloaded part of the file reaches, in seconds (-1 before
    // the session has started); only grows within a session.
    int Downloaded() const { return downloaded; }
    // The Player of the sessions (null before Init).
    Player *Presenter() const { return player.get(); }

    // The sound device's format for a device's preferred format and the settings "asample",
    // "arate" and "amono", normalised to what the "aformat" filter can produce; `name` gets
    // FFmpeg's name of the sample format.
    static QAudioFormat OutputFormat(QAudioFormat preferred, const QString &sample, int sampleRate, bool mono,
                                     int channels, QByteArray *name);
    // The output device named `name` in the settings' list, else the system's default (see
    // SoundDevice::Named).
    static SoundDevice OutputDevice(const QString &name);

signals:
    void Started(WMedia *media, int width, int height);
    void Downloading(int seconds);
    // The session's file, short when it started, now has all its bytes. Once per session.
    void Whole();
    void Loading(double fraction, const QString &text);
    void Playing(int second, bool afterSeek);
    void Paint(AVFrame *frame);
    void Error(int code, int sub, const QString &text);
    // No sound device could be opened: the pictures play without sound. Once, until a session
    // has sound again.
    void Silent();

protected:
    // What a session needs of its item, copied on the interface thread when it is queued:
    // the course pane may rebuild its items while the session runs.
    struct Item
    {
        WMedia *media = nullptr; // only handed back in Started
        QString hex;
        qint64 size[2] = {0, 0};
        int cdn[2] = {0, 0};
    };

    // `number` is the start's place in the order of Start calls: a Stop cancels every start
    // asked for before it, begun or not.
    void START(const Item &item, int resume, quint64 number);
    void Prepare();
    void Decode();
    void Teardown();

    // Stream steps: set-up from Prepare, one packet at a time from Decode.
    void PreAudio(AVStream *stream);
    void PreVideo(AVStream *stream);
    void DecAudio();
    void DecVideo();
    // Opens the video decoder of videoStream, with frame threads or with slice threads only.
    void OpenVideo(bool frames);
    // Whether pictures at `rate` need the decoder's frame threads.
    static bool FrameThreads(double rate);
    // At the end of the file: the pictures the video decoder still holds.
    void DrainVideo();
    // A picture at `ts` (video time base) comes after the end of the sound.
    bool PastSound(int64_t ts) const;
    // One decoded picture in videoFrame: after an exact seek held back or dropped until the
    // picture at the moment is known, then queued.
    void Picture();
    // A picture thinned, filtered and queued; the frame is left empty.
    void Queue(AVFrame *frame);
    // An exact seek found its picture: the one held back (the picture on screen at the
    // moment, shown from the moment on), then the sound held back behind it.
    void Land();
    // Drops what an exact seek holds back.
    void Unland();
    // Notes how far decoding has come: timestamp `ts` in num/den seconds.
    void Decoded(int64_t ts, int num, int den);
    // The Player's clock is at `seconds`: reports the position when its second changed.
    void Report(double seconds);
    // The packets of the streams played, read ahead of decoding so that they are decoded in
    // the order of their timestamps however the file interleaves them: a fragment or a loose
    // file stores a second of pictures before its sound. False at the end of the file.
    // 1: a packet is in `packet`; 0: the end of the file; -1: the read gave way to a seek or
    // a stop.
    int NextPacket();
    void ClearPackets();
    // The passage: takes a changed one; whether a frame at `at` seconds is held back (past
    // the passage's end, or before its start after a repeat); `clocked` for frames that carry
    // the position, `sound` for sound frames. The turn ends once every stream has reached the
    // end, so that the pictures a video decoder still holds back are shown too.
    void TakePassage();
    bool Held(double at, bool clocked, bool sound);
    // The end of a turn of the passage: lets what was queued before it play, then seeks back.
    void Again();
    // A filter of a graph, created and initialised, or EX(alloc, 0) / EX(init, r).
    static AVFilterContext *Filter(AVFilterGraph *graph, const char *kind, const char *name, const QString &args,
                                   int alloc, int init);
    // Links output 0 to input 0, or EX(code, r).
    static void Link(AVFilterContext *from, AVFilterContext *to, int code);
    // Reading the list of sound devices takes as long as opening the container (tens of
    // milliseconds with PulseAudio), so the session starts it on a thread of its own before
    // opening the container, and PreAudio takes the result.
    void LookUpDevice();
    SoundDevice Device();
    // Starts the session's Player once the streams are set up.
    void Present();
    // Hands a due picture to the receivers of Paint; freed when nobody receives it.
    void Show(AVFrame *frame);

    // Media source: the custom input context's callbacks (decoder thread, inside FFmpeg).
    static int Read(void *opaque, uint8_t *buffer, int size);
    static int64_t Seek(void *opaque, int64_t offset, int whence);
    int ReadAt(uint8_t *buffer, int size);
    // Raises the failure a callback recorded while FFmpeg ran.
    void Raise();

    // Downloaded seconds: recompute and, when the value grows, store it and emit
    // Downloading. Decoder and downloader threads.
    void DownloadedNow();
    int DownloadedSeconds();

    std::unique_ptr<Player> player;
    std::unique_ptr<Downloader> downloader;

    // --- interface thread only
    quint64 issued = 0; // Start calls so far

    // --- protected by sessionLock: a session beginning, a Stop cancelling the starts asked for
    // before it, and a Player's failure ending its own session and no other
    QMutex sessionLock;
    quint64 cancelled = 0; // starts up to this number may not begin

    // --- written by the interface thread, read by the decoder thread
    std::atomic<double> rate{1.0};
    std::atomic<double> gain{1.0};
    std::atomic<bool> stop{true};
    std::atomic<bool> quitting{false}; // Stop(true): no queued session may begin any more
    std::atomic<bool> resize{false};
    std::atomic<bool> ratePending{false};
    std::atomic<bool> gainPending{false};
    std::atomic<bool> seekPending{false};
    std::atomic<int> target{0};
    std::atomic<int> seekFlags{JTO};
    std::atomic<double> exactAt{-1}; // seconds: the moment of an exact seek; -1 a key-picture one
    std::atomic<double> lead{0};
    std::atomic<int> width{0};
    std::atomic<int> height{0};

    // --- protected by passageLock (written by Repeat and START); passageSet grows with every
    // change, so the decoder thread takes the lock only when there is something new
    QMutex passageLock;
    double passageFrom = -1, passageTo = -1;
    std::atomic<unsigned> passageSet{0};

    // --- written by the decoder thread, read by the others
    std::atomic<bool> afterSeek{false};
    std::atomic<bool> started{false};
    std::atomic<int> duration{-1};
    std::atomic<int> downloaded{-1};
    std::atomic<bool> frameThreads{false}; // the video decoder was opened with frame threads
    std::atomic<bool> silentTold{false}; // Silent was emitted and no sound has played since
    std::atomic<double> decoded{-1}; // seconds: the last decoded sound (or picture without sound)

    // --- decoder thread only
    double pictures = 0; // decoded pictures since the last seek
    // The passage as taken from the interface thread, and the turn's state.
    unsigned passageSeen = 0;
    double loopFrom = -1, loopTo = -1; // no passage when loopTo <= loopFrom
    bool inside = false; // the position entered the passage since the last seek
    bool ending = false; // the end was reached: frames are held until the jump back
    int reached = 0;     // streams past the end in this turn: 1 sound, 2 pictures
    bool again = false;  // the pending seek is the jump back to loopFrom
    // After an exact seek (JumpExact, the jump back of a passage): its moment in seconds, -1
    // once the picture on screen at that moment has been queued. Until then pictures before it
    // are decoded but not shown, sound before it is dropped (the frame across it cut), and
    // the sound from it on waits in `heldSound`, so that the Player, which drops the sound
    // queued ahead of a seek's first picture, gets that picture first.
    double landing = -1;
    bool fresh = false; // no picture packet was decoded since the seek
    std::vector<FF::Frame> heldSound;
    // After a start or a seek, until the queue first fills: the Player drains it into the
    // empty device buffer at once, and the device's sound is not yet known.
    bool filling = false;
    QElapsedTimer fillClock; // since the first picture after the start or seek
    double convertSeconds = 0; // usual time the video graph takes for one picture
    double soundEnd = -1; // seconds: end of the last sound packet read since the start or seek; -1 none
    // Packets read but not yet decoded, per stream (sound, pictures), in file order.
    std::deque<FF::Packet> lines[2];
    qint64 lineBytes = 0; // bytes held in the lines
    bool readEnd = false; // the demuxer reached the end of the file since the start or seek
    double soundMoment = -1; // seconds: the moment the next filtered sound frame starts
    bool scaled = false; // the video graph has "vscale" (painter pictures)
    QAudioFormat audioFormat; // chosen by PreAudio, handed to the Player by Present
    SoundDevice audioDevice;
    // Started by Prepare, taken by PreAudio for every sound stream of the container.
    std::shared_future<SoundDevice> deviceLookup;
    QString deviceName; // the setting, when the look-up could not get a thread
    std::atomic<qint64> fileSize{0}; // also read by the downloader thread
    qint64 containerSize = 0;
    qint64 readPos = 0;
    int audioBase[2] = {0, 1}; // time base numerator, denominator
    int videoBase[2] = {0, 1};
    bool failed = false; // a callback recorded `failure`
    bool seeking = false; // the demuxer reads for a seek
    QString taken; // the media file this session holds against the download worker
    EX failure{0, 0};

    // --- protected by openLock (written by Open, read when a session begins)
    QMutex openLock;
    QDir folder;
    QString downloadPath;

    // --- protected by progress: a copy of the chosen stream's index (byte position and
    // timestamp per entry), taken once the container is open, so that the downloader thread
    // never reads FFmpeg's own index while the demuxer may be growing it.
    QMutex progress;
    std::vector<std::pair<qint64, qint64>> index;
    int indexBase[2] = {0, 1};
    int cursor = 0;
    bool whole = false; // the file had all its bytes at the last report

    QFile file;

    // --- the session's FFmpeg objects (decoder thread)
    FF::Format format;
    FF::IO io;
    FF::Codec audioCodec;
    FF::Codec videoCodec;
    FF::Graph audioGraph;
    FF::Graph videoGraph;
    AVFilterContext *audioIn = nullptr, *audioOut = nullptr; // owned by their graphs
    AVFilterContext *videoIn = nullptr, *videoOut = nullptr;
    AVStream *audioStream = nullptr; // borrowed from the format context
    AVStream *videoStream = nullptr;
    FF::Packet packet;
    FF::Frame videoFrame;
    FF::Frame audioFrame;
    FF::Frame candidate; // the last picture before an exact seek's moment, decoded so far
};
