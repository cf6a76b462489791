/*
 * A fixed-width side frame that stacks its panes in one vertical layout and shows one at a time by
 * hiding the others: the course list, downloads, settings, a course's contents, notes and the
 * transcript. The constructor builds only the course list and shows Home. Init must run once
 * afterwards to build and wire the other panes. Until Init has run, those pane pointers are null,
 * so Home and the download calls check them before use.
 */
#include "app/WSide.h"

#include "app/Win.h"
#include "captions/STranscript.h"
#include "course/SCourse.h"
#include "course/SCourses.h"
#include "downloads/SDownloads.h"
#include "notes/WNotes.h"
#include "player/ErrorCodes.h"
#include "settings/SSettings.h"
#include "ui/BButton.h"
#include "ui/Language.h"

#include <QVBoxLayout>

WSide::WSide(Win *window) : QFrame(window), win(window)
{
    setObjectName(QStringLiteral("side"));
    // The fixed width and Ignored policies leave the height to the window; a minimum height of
    // zero lets the frame shrink with it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setFixedWidth(350);
    setMinimumHeight(0);
    box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    courses = new SCourses(window);
    box->addWidget(courses);
    // Only the course list exists here, so Home skips the null panes.
    Home();
}

// Transcript, Notes, Course, Download and Setting use the panes without checks, so none of them
// may run before this.
void WSide::Init()
{
    connect(courses->download, &QPushButton::clicked, this, &WSide::Download);
    connect(courses->setting, &QPushButton::clicked, this, &WSide::Setting);

    downloads = new SDownloads;
    box->addWidget(downloads);
    connect(downloads->back, &QPushButton::clicked, this, &WSide::Home);

    // Built after downloads because it takes the downloads pane.
    settings = new SSettings(downloads); // creates the settings store CONFS
    box->addWidget(settings);
    connect(settings->back, &QPushButton::clicked, this, &WSide::Home);

    contents = new SCourse(downloads);
    box->addWidget(contents);
    // The controller closes the course and, unless an exam is under way, comes back to Home.
    connect(contents->back, &QPushButton::clicked, this, [this] { win->Close(ErrorCode::None, 0, QString()); });

    notes = new WNotes;
    box->addWidget(notes);
    notesButton = new BButton(QStringLiteral("notes"), QString(), 18, 30);
    contents->titleRow->addWidget(notesButton);
    connect(notesButton, &QPushButton::clicked, this, &WSide::Notes);
    connect(notes->back, &QPushButton::clicked, this, [this] {
        notes->hide();
        contents->show();
    });
    // The window is handed the notes pane only after it is in the layout.
    win->NotesWire(notes);

    transcript = new STranscript;
    box->addWidget(transcript);
    transcriptButton = new BButton(QStringLiteral("transcript"), QString(), 18, 30);
    Language::Texts(this, [this] {
        notesButton->setToolTip(tr("Notes"));
        transcriptButton->setToolTip(tr("Transcript"));
    });
    contents->titleRow->addWidget(transcriptButton);
    connect(transcriptButton, &QPushButton::clicked, this, &WSide::Transcript);
    connect(transcript->back, &QPushButton::clicked, this, [this] {
        transcript->hide();
        contents->show();
    });
    win->TranscriptWire(transcript);
    // The transcript on screen is built again in the new language.
    Language::Switched(transcript, [this] {
        if (transcript->isVisible())
            win->TranscriptChanged();
    });
}

void WSide::Transcript()
{
    contents->hide();
    notes->hide();
    // The window is told before the pane appears, so it is not first shown stale.
    win->TranscriptChanged();
    transcript->show();
}

void WSide::Notes()
{
    contents->hide();
    win->NotesChanged();
    notes->show();
}

void WSide::Home()
{
    // Before Init these are still null and are skipped.
    for (QWidget *pane : {static_cast<QWidget *>(contents), static_cast<QWidget *>(settings),
                          static_cast<QWidget *>(downloads), static_cast<QWidget *>(notes),
                          static_cast<QWidget *>(transcript)})
        if (pane)
            pane->hide();
    courses->hide();
    courses->Show();
}

void WSide::Download()
{
    win->Logo();
    courses->hide();
    downloads->show();
}

void WSide::Setting()
{
    win->Logo();
    courses->hide();
    downloads->hide();
    settings->show();
}

void WSide::Course(const QDir &storage, const QJsonObject &document, const QJsonArray &items,
                   const QJsonObject &learner)
{
    courses->Hide();
    settings->hide();
    downloads->hide(); // a course opens from the list, but never leave two panes on screen
    notes->hide();
    transcript->hide();
    contents->Course(storage, document, items, learner);
}

void WSide::PauseDownloads(bool paused, const QByteArray &mid)
{
    // Requests that come before Init find no downloads pane and are dropped.
    if (downloads)
        downloads->Pause(paused, mid);
}

void WSide::AddDownload(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid, int low, qint64 size,
                        const QString &name)
{
    if (downloads)
        downloads->Add(lid, cid, mid, low, size, name);
}
