#pragma once
#include "captions/CaptionChoice.h"
#include "captions/CaptionReader.h"
#include "captions/Captions.h"
#include "course/WMedia.h"

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class MCaption;
class QWidget;

// The captions of the lesson in use: finds its tracks when it starts, reads the one the
// learner chose for the course (on the loader's thread), and shows the cues of the moment on
// the overlay as the lesson plays. The window tells it what happens (a course opens, a lesson
// starts or stops, a picture is shown) and gives it the clock; it asks nothing of the engine.
// Interface thread only.
class CaptionSession : public QObject
{
    Q_OBJECT
public:
    explicit CaptionSession(MCaption *overlay, QObject *parent = nullptr);

    // Settings, which the window reads from the settings store: the caption files' encoding,
    // and the size the learner chose in the menu (stored by the window).
    std::function<QString()> charset;
    std::function<void(int)> sized;
    // The moment of the lesson (seconds), for audio lessons, which have no pictures to follow.
    std::function<double()> clock;

    // A course was opened: its caption choice is read.
    void Course(const QByteArray &lid, const QByteArray &cid);
    void Started(WMedia *media);
    void Stopped();
    // The lesson's media file became whole: the streams inside it join its tracks; the track
    // chosen stays as it is.
    void Whole();
    // The lesson is at `seconds` (a picture of that moment is being shown).
    void Tick(double seconds);
    // The C key: captions on or off.
    void Toggle();
    // The captions menu: off, the lesson's languages and the three sizes, above `anchor`.
    void Menu(QWidget *anchor);
    // "Load Captions": copies `file` into the course folder for `media`, then shows it if the
    // lesson is the one in use.
    void Add(WMedia *media, const QString &file, const QString &language);

    const Captions &Model() const { return model; }
    // The track whose cues are read (-1: none) and whether they show on the picture.
    int Track() const { return track; }
    bool Shown() const { return choice.shown; }
    WMedia *Media() const { return media; }
    CaptionLoader *Loader() { return &loader; }
    // The menu's name for a track.
    static QString Label(const CaptionTrack &track);

signals:
    // The lesson's tracks or cues were replaced (none when it stopped).
    void Changed();
    // Captions were turned on or off, or another track chosen.
    void Chosen();
    // The cue of the moment changed (-1: none).
    void Current(int cue);
    // A caption file the learner chose was copied (or not: `result` is CaptionFiles::Copied).
    void Added(int result);

private:
    void Found(quint64 request, const QVector<CaptionTrack> &tracks);
    void Loaded(quint64 request, const CaptionTrack &read, const CaptionRead &result);
    void Copied(quint64 request, int result, const QString &path);
    // The track for the course's choice: its language, else Persian, else the first.
    int Pick() const;
    void Read(int index);
    void Choose(bool shown, int index);
    void Redraw();

    MCaption *overlay;
    CaptionLoader loader;
    Captions model;
    CaptionChoice choice;
    QByteArray lid, cid;
    QPointer<WMedia> media;
    QDir folder;
    QString hex;
    int track = -1;
    bool arrived = false;    // the cues of `track` came back (or its fault did)
    quint64 request = 0;     // the loader's request for this lesson's tracks or cues
    QVector<int> showing;    // the cues on the overlay
    int current = -1;        // the cue of the moment
    double at = -1;          // the last moment told
    QTimer ticks;            // audio lessons: the clock is looked at
    QPointer<WMedia> adding; // the lesson a copy is for
    QString addingLanguage;
};
