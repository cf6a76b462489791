#pragma once
#include <QDir>
#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>

class QVBoxLayout;
class SCourse;
class SCourses;
class SDownloads;
class SSettings;
class Win;
class BButton;
class WNotes;
class STranscript;

// The side bar: the course list, downloads, settings, course contents and notes panes stacked
// in one column, one of them shown at a time.
class WSide : public QFrame
{
    Q_OBJECT
public:
    explicit WSide(Win *window);
    // Builds the other three panes; the shared icon table must be filled by then.
    void Init();

    // The course list, rebuilt from the database.
    void Home();
    void Download();
    void Setting();
    // Shows the contents of the course the session controller has opened.
    void Course(const QDir &storage, const QJsonObject &document, const QJsonArray &items,
                const QJsonObject &learner);

    // The session controller's calls on the downloads pane.
    void PauseDownloads(bool paused, const QByteArray &mid);
    void AddDownload(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid, int low, qint64 size,
                     const QString &name);

    SCourses *Courses() const { return courses; }
    SCourse *Contents() const { return contents; }
    SDownloads *Downloads() const { return downloads; }
    SSettings *Settings() const { return settings; }
    WNotes *NotesPane() const { return notes; }
    BButton *NotesButton() const { return notesButton; }

    // The open course's notes, in place of its contents until the back button.
    void Notes();
    // The transcript of the lesson in use, in place of the contents until the back button.
    void Transcript();
    STranscript *TranscriptPane() const { return transcript; }
    BButton *TranscriptButton() const { return transcriptButton; }

private:
    Win *win;
    QVBoxLayout *box;
    SCourses *courses;
    SCourse *contents = nullptr;
    SSettings *settings = nullptr;
    SDownloads *downloads = nullptr;
    WNotes *notes = nullptr;
    BButton *notesButton = nullptr; // in the contents pane's header
    STranscript *transcript = nullptr;
    BButton *transcriptButton = nullptr; // in the contents pane's header
};
