#pragma once
#include <QMutex>
#include <QSqlQuery>
#include <QString>
#include <atomic>
#include <functional>

// The user's settings, loaded once from the "configs" table and written back on every change.
// Setters run on the interface thread. The decoder and player threads read the numeric members
// directly (atomics: a reader sees the old or the new value); the two strings they read are
// returned as copies taken under a lock, so a change from the settings pane never races them.
class Configs
{
public:
    Configs();

    std::atomic<bool> painter{true};
    std::atomic<bool> gpu{false};
    std::atomic<bool> hardware{false};
    std::atomic<bool> low{false};
    std::atomic<bool> pause{false};
    std::atomic<bool> cont{false};
    std::atomic<bool> ratea{false};
    std::atomic<int> rate{5};
    std::atomic<int> gain{50};
    std::atomic<int> quality{1};
    std::atomic<int> cache{2};
    std::atomic<int> dlfrom{-1};
    std::atomic<int> dltill{0};
    std::atomic<int> arate{0};
    std::atomic<int> amono{0};
    std::atomic<bool> notePause{true}; // playback pauses while a note is typed
    std::atomic<int> captionSize{1};   // 0 small, 1 medium, 2 large
    std::atomic<bool> noteCaptions{false}; // the notes export gives each note its caption line
    std::atomic<int> lang{0};              // the interface language: 0 Persian, 1 English

    QString VApi() const;
    QString ADevice() const;
    QString ASample() const;
    // The encoding of caption files: "Auto" finds UTF-8 and takes anything else for
    // Windows-1256; otherwise an encoding name iconv knows.
    QString CaptionCharset() const;
    // "Auto" (UTF-8 unless the bytes say otherwise), "UTF-8" or a code page FFmpeg knows.
    void CaptionCharset(const QString &value);

    void Cont(bool value);
    void Pause(bool value);
    void Rate(int value);
    void RateAlert(bool value);
    void Gain(int value);
    void DlFrom(int value);
    void DlTill(int value);
    void Cache(int value);
    void Low(bool value);
    void Gpu(bool value);
    void Quality(int value);
    void ADevice(const QString &value);
    void ASample(const QString &value);
    void ARate(int value);
    void AMono(int value);
    void NotePause(bool value);
    void CaptionSize(int value);
    void NoteCaptions(bool value);
    void Lang(int value);

    // The first entry of the settings' device list, which stands for the system's default device.
    static QString DefaultDevice() { return QStringLiteral("Default Output Device"); }

    void Update(const QString &key, const QString &value);
    void Update(const QString &key, int value);

    // Closes and deletes the database, then restarts the program with an empty library.
    static void Reset();
    // Starts a fresh instance and quits this one; tests replace it so the suite never spawns the program.
    static std::function<void()> Restart;

private:
    mutable QMutex strings;
    // --- protected by strings
    QString vapi = QStringLiteral("Auto");
    QString adevice = DefaultDevice();
    QString asample = QStringLiteral("Auto");
    QString ccharset = QStringLiteral("Auto");

    QSqlQuery query;
};

extern Configs *CONFS;
