#pragma once
#include "course/CourseHost.h"
#include "exam/ExamHost.h"
#include "server/CourseServer.h"
#include "ui/QtVersion.h"

#include <QByteArray>
#include <QDir>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QFrame>
#include <QJsonArray>
#include <functional>
#include <QPoint>
#include <QPointer>
#include <QSqlError>
#include <atomic>

struct CoursePackage;
class Decoder;
class QGridLayout;
class WContent;
class WExam;
class QNetworkAccessManager;
class QNetworkReply;
class QSizeGrip;
class WMain;
class WMedia;
class WSide;
class WNoteEdit;
class WNotes;
class CaptionIndex;
class CaptionSession;
class STranscript;

// The main window: a frameless frame holding the player view and the side bar. It owns the
// database set-up and the playback engine, and turns window, key and mouse events into
// player commands.
//
// Its definitions are split by concern:
//   Win.cpp         the window: layout by shape, title-bar actions, keys, mouse, events
//   WinDb.cpp       opening the library's database, a library of another version, DbError
//   WinSession.cpp  opening and closing a course, starting and stopping items, positions and
//                   watched spans, engine signals, skips, rate, gain, passages
//   WinNet.cpp      requests to the course server, the outbox, the update check, pictures
//   WinExam.cpp     an exam's clearance and its outcome
//   WinLibrary.cpp  adding course folders and package files
//   WinNotes.cpp    notes: the editor, the pane, marks on the seek bar, the export
//   WinCaptions.cpp captions: the session, its button and menu, the transcript, Load Captions
class Win : public QFrame, public CourseHost, public ExamHost
{
    Q_OBJECT
public:
    // The decoder is created here unless one is given (the window takes ownership).
    explicit Win(Decoder *decoder = nullptr);
    ~Win() override;

    // A course package added when this start lays down a new library; only the program sets
    // it (from its build setting), so tests and tools always begin with an empty library.
    static QString SampleCourse;

    bool InitDb();
    bool DbError(const QSqlError &error) override;

    void SideTog();
    void Logo();
    void Exit();
    // True, after telling the learner, while an exam attempt must not be left.
    bool ExamActive();
    // The course server's clearance for an attempt of an online exam: done(error, wait seconds).
    void ExamCheck(const QByteArray &examId, const std::function<void(int, int)> &done) override;
    // Reports an attempt's outcome and, for a pass, records it in the learner record.
    void ExamMark(WExam *exam, QByteArray &outcome) override;

    // Course session: opening and closing a course, starting and stopping its items.
    void Course(const QByteArray &lid, const QByteArray &cid) override;
    // The course list, rebuilt from the database.
    void Home() override;
    void CourseLoad(int code, int sub, const QString &text);
    void Close(int code, int sub, const QString &text);
    void Start(WContent *item) override;
    void Remove(WMedia *media) override;
    void Download(const WMedia *media, int variant) override;
    // Asks for a caption file, then copies it into the course folder for the lesson
    // (WinCaptions.cpp); the language is the one the file's name carries ("x.fa.srt"), if any.
    void LoadCaptions(WMedia *media) override;
    void LoadCaptions(WMedia *media, const QString &file);

    // Adds the course package in `folder` to the library, asking before it replaces a course
    // already there; a bad package is explained and adds nothing.
    // A package file is unpacked into the library's own folder for the course, on a thread of
    // its own with its progress shown (AddPackage), one package at a time; true there means
    // the work has started, or will once the packages before it are done.
    bool AddCourse(const QString &folder) override;
    bool AddPackage(const QString &file);

    // Course pictures: make sure a picture is in the course's "data" folder, then run done.
    void Image(const QString &name, const std::function<void()> &done);
    void Images(const QJsonArray &items);

    // Server requests and the outbox.
    void Upload(int code, QByteArray body, bool storeOnly);
    void Uploads();
    void CheckUpdate();
    void Support();

    // Session controls.
    void Stop(bool final);
    void Jump(int seconds);
    // To a moment the learner chose in a list (a note, a caption cue, a search result): the
    // picture on screen at that very moment, not the key picture near it that Jump lands on.
    void JumpExact(double seconds);
    void Gain(int position);
    void Rate(int position);
    // The repeat control: the first press sets a passage's start at the current moment, the
    // second its end, the third clears it.
    void Repeat();
    // Sets the passage (seconds; from < 0 clears it, to < 0 is its start alone).
    void Passage(double from, double to);
    double PassageFrom() const { return passageFrom; }
    double PassageTo() const { return passageTo; }

    // Decoder signals. An engine error comes through EngineError with the number of stops
    // made before it was raised (see `stops`); Error acts on it at once.
    void Error(int code, int sub, const QString &text);
    void Started(WMedia *media, int width, int height);
    void Downloading(int seconds);
    void Playing(int position, bool jumped);

    // Notes at a moment of a lesson (WinNotes.cpp). AddNote opens the editor at the playing
    // item's position; OpenNote starts the note's item when it is not the one in use and
    // jumps to the moment.
    void AddNote();
    void EditNote(qint64 id);
    void OpenNote(const QByteArray &mid, int at);
    // Shows the stored notes again: the marks of the item in use and the notes pane.
    void NotesChanged();
    void NotesWire(WNotes *pane);
    // Asks where, then saves the open course's notes; ExportNotes(path) tells the learner
    // when the file could not be written. With the caption lines asked for in the settings,
    // a course whose captions are still being read is written once they are.
    void ExportNotes();
    bool ExportNotes(const QString &path);
    WNoteEdit *NoteEditor() const;
    const QByteArray &CourseLid() const override { return lid; }
    const QByteArray &CourseCid() const override { return cid; }

    // Captions of the lesson in use (WinCaptions.cpp): the session is made with the player
    // view and told of every start and stop.
    void CaptionsWire();
    void TranscriptWire(STranscript *pane);
    // Rebuilds the transcript pane from the lesson's cues and notes.
    void TranscriptChanged();
    // Plays the lesson in use from `seconds` (a cue of the transcript).
    void PlayFrom(double seconds);
    CaptionSession *Captions() const { return captions; }
    // The caption text of the open course's lessons, for the contents search and the export.
    CaptionIndex *CaptionText() const { return captionIndex; }
    QVector<CaptionHit> FindCaptions(const QString &query, int limit, int *total) override;
    // A caption line found by the search: its lesson starts (unless it is in use) and plays
    // from the cue.
    void StartAt(WMedia *media, double seconds) override;

    WMain *Main() const { return main; }
    WSide *Side() const { return side; }
    Decoder *Engine() const { return decoder; }
    int Orientation() const { return orientation; }
    bool Pinned() const { return pinned; }
    bool IsPlaying() const { return playing; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, NativeResult *result) override;

private:
    // A library of another version is used as it stands: a table the program adds may be a
    // session table there (TEMP), which goes at exit.
    static bool SessionOnly(const QString &table);
    bool StoreCourse(const CoursePackage &package, const QString &path);
    // False, after telling the learner, where a new course would lose its credentials at exit.
    bool CoursesKept();
    void Refreshed(QNetworkReply *reply, quint64 of);
    // The same, for the opening `of`: once another opening or a close has come, nothing more
    // is fetched for it and its follow-ups do not run.
    void Image(const QString &name, const std::function<void()> &done, quint64 of);
    void Images(const QJsonArray &items, quint64 of);
    // Whether an exam mark of the open course for this exam still waits in the outbox.
    bool MarkWaiting(const QString &examHex) const;
    void CloseSpan();
    // Keeps the playing item's position, coverage and unreported spans, so that a crash
    // loses at most the last few seconds.
    void Keep();
    // Stores the open course's share of finished items for the course list.
    void Summarise();
    // Puts the spans a crashed run could not report into the outbox; only at start-up.
    void Recover();
    void Orient();
    // Puts the player view and the side bar in their cells, by orientation and language.
    void Place();
    void Toggle();
    void TogglePin();
    void Minimise();
    QSize DrawingSize() const;
    bool KeyPress(QKeyEvent *key);
    // The sheet of every key the player answers to (the key "?").
    void Shortcuts();
    // An engine error raised after `of` stops: one raised before the latest stop belongs to a
    // session already ended, whose item the learner has left.
    void EngineError(quint64 of, int code, int sub, const QString &text);
    // After the decoder started `media`: its note marks, and the jump a note asked for.
    void NoteStarted(WMedia *media);
    // The open course's lessons to the caption index (WinCaptions.cpp).
    void IndexCaptions();
    // A lesson's file finished downloading: the caption streams inside it are read.
    void LessonWhole(WMedia *media);
    // After the decoder started `media`: the jump to the cue a search result asked for.
    void CueStarted(WMedia *media);
    // False, after telling the learner, where a note would last for this session only.
    bool NotesKept();
    // `save` keeps the text, or gives the reason it could not (the editor then stays open).
    void OpenNoteEditor(int at, const QString &name, const QString &text,
                        const std::function<bool(const QString &, QString *)> &save);

    bool pinned = false;
    bool dragging = false;
    QPoint origin;
    int orientation = -1;
    bool playing = false;

    QGridLayout *grid = nullptr;
    WMain *main = nullptr;
    WSide *side = nullptr;
    QSizeGrip *grip = nullptr;
    Decoder *decoder = nullptr;
    CaptionSession *captions = nullptr;
    CaptionIndex *captionIndex = nullptr;
    QNetworkAccessManager *network;
    QSqlError dbError;
    bool created = false; // this start laid down a new database
    bool otherVersion = false; // the library is another version's, used as it stands

    // --- the open course
    bool courseOpen = false;
    quint64 opening = 0; // counts openings and closes, so that late follow-ups know they are stale
    QByteArray lid, cid;
    QByteArray token;   // opaque credential: sent to the course server, never logged or shown
    QByteArray stamp;   // server stamp of the last refresh (12 bytes), empty before the first
    QString contentKey; // a segment of the course's download path
    QJsonObject learner;
    QDir storage;
    // What the refresh reply needs of the stored row.
    QByteArray storedData;
    QString storedInfo;

    // --- the item in use
    WContent *current = nullptr;
    // Kept after a stop, for Retry and Redownload; the course pane owns the item and deletes
    // it when it is rebuilt.
    QPointer<WMedia> lastMedia;
    WExam *exam = nullptr;
    // Position reports of a stopped session may still be queued; they belong to no item and
    // are dropped until the decoder says the current item has started.
    bool reportsOpen = false;
    // Stops of playback sessions so far. Written on the interface thread, read where the engine
    // raises an error (decoder or Player thread), so that the error is tagged with its session
    // before it waits in the queue behind a click on another item.
    std::atomic<quint64> stops{0};
    int lastPosition = 0;
    int spanStart = 0;
    QList<CourseServer::VView> spans;
    double passageFrom = -1, passageTo = -1; // the passage being repeated, seconds
    int keptPosition = -1; // the position Keep last stored
    QElapsedTimer keptAt;

    // Packages that came while another was being added, in order (AddPackage).
    QStringList packagesWaiting;

    // --- notes
    QPointer<WNoteEdit> noteEdit;
    QPointer<WMedia> noteItem; // started from a note, to jump to noteAt once it plays
    int noteAt = -1;
    // Where the notes export is written once the caption index has read the course.
    QString exportWaiting;

    // --- captions
    QPointer<WMedia> cueItem; // started from a caption search result, to jump to cueAt once it plays
    double cueAt = -1;
    QPointer<WMedia> captionsLoaded; // the lesson a file of "Load Captions" is copied for
};
