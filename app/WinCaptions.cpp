/*
 * Connects lesson captions to the window: a caption session drawing into the player view's caption
 * area, a caption index of the open course's lessons for the contents search and the notes export,
 * and the transcript pane. The constructor calls CaptionsWire once, after the decoder exists, to
 * link session, index, downloads and decoder signals. IndexCaptions hands every lesson of the open
 * course to the index, and LessonWhole refreshes one lesson when its file is complete. A search
 * result or transcript cue comes back through StartAt or PlayFrom, which jump to the exact moment
 * and resume play. A jump asked for before its lesson has started waits in cueItem and cueAt until
 * CueStarted.
 */
#include "store/Configs.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "captions/CaptionFiles.h"
#include "captions/CaptionIndex.h"
#include "captions/CaptionSession.h"
#include "captions/MCaption.h"
#include "captions/STranscript.h"
#include "course/SCourse.h"
#include "course/WMedia.h"
#include "downloads/SDownloads.h"
#include "notes/Notes.h"
#include "platform/PreventSleep.h"
#include "player/Decoder.h"
#include "view/WFoot.h"
#include "view/WMain.h"
#include "ui/BButton.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>



void Win::CaptionsWire()
{
    captions = new CaptionSession(main->caption, this);
    // CONFS may be null: the charset is then empty and size changes are not stored.
    captions->charset = [] { return CONFS ? CONFS->CaptionCharset() : QString(); };
    captions->sized = [](int size) {
        if (CONFS)
            CONFS->CaptionSize(size);
    };
    // After the destructor nulls the decoder, the clock reads -1 instead of touching a deleted
    // engine.
    captions->clock = [this] { return decoder ? decoder->Clock() : -1.0; };
    main->caption->Scale(CONFS ? CONFS->captionSize.load() : int(MCaption::Medium));
    connect(main->foot->captions, &QPushButton::clicked, this, [this] {
        main->Controls(true);
        captions->Menu(main->foot->captions);
    });
    // The button says whether captions show.
    const auto icon = [this] {
        // Captions count as on only when they are shown and a track is chosen (Track() >= 0).
        main->foot->captions->SetIcon(captions->Shown() && captions->Track() >= 0 ? QStringLiteral("captions_on")
                                                                                : QStringLiteral("captions"));
    };
    connect(captions, &CaptionSession::Chosen, this, icon);
    // The transcript follows the lesson's cues, and its moment.
    connect(captions, &CaptionSession::Changed, this, [this] {
        // A hidden pane is not rebuilt on a change.
        if (side->TranscriptPane()->isVisible())
            TranscriptChanged();
    });
    connect(captions, &CaptionSession::Current, side->TranscriptPane(), &STranscript::Current);

    captionIndex = new CaptionIndex;
    captionIndex->setParent(this);
    // A file the learner loaded for a lesson is searched at once, whatever the watcher says.
    connect(captions, &CaptionSession::Added, this, [this](int result) {
        // captionsLoaded is cleared whatever the result, so a later Added cannot refresh a lesson
        // loaded earlier.
        if (result == CaptionFiles::Done && captionsLoaded)
            captionIndex->Refresh(captionsLoaded->id);
        captionsLoaded = nullptr;
    });
    // A search typed before the lessons were read, or before a lesson's captions changed,
    // sees them now.
    const auto again = [this] {
        SCourse *contents = side->Contents();
        // The search is rerun only while its row is visible and holds text, lowercased like a
        // typed query.
        if (courseOpen && !contents->searchRow->isHidden() && !contents->edit->text().isEmpty())
            contents->Search(contents->edit->text().toLower());
    };
    // A file that finishes downloading, played or queued, has its caption streams read.
    connect(decoder, &Decoder::Whole, this, [this] { LessonWhole(qobject_cast<WMedia *>(current)); });
    connect(side->Downloads(), &SDownloads::Whole, this,
            [this](const QByteArray &courseLid, const QByteArray &courseCid, const QByteArray &mid) {
                // A download finishing for another course, or with no course open, is ignored.
                if (!courseOpen || courseLid != lid || courseCid != cid)
                    return;
                for (WContent *row : side->Contents()->Contents())
                    if (auto *media = qobject_cast<WMedia *>(row); media && media->id == mid)
                        LessonWhole(media);
            });
    connect(captionIndex, &CaptionIndex::Built, this, again);
    connect(captionIndex, &CaptionIndex::Updated, this, again);
    connect(captionIndex, &CaptionIndex::Built, this, [this] {
        if (courseOpen && !exportWaiting.isEmpty()) {
            // Cleared before the export is written, so one Built writes a waiting export once.
            const QString path = exportWaiting;
            exportWaiting.clear();
            ExportNotes(path);
        }
    });
}

void Win::IndexCaptions()
{
    QVector<CaptionIndex::Lesson> lessons;
    for (WContent *row : side->Contents()->Contents()) {
        auto *media = qobject_cast<WMedia *>(row);
        if (!media)
            continue;
        // The streams inside a media file only once it is whole, as the session reads them.
        lessons.append({media->id, media->Hex(), media->WholeFile()});
    }
    captionIndex->Course(storage, lessons, CONFS ? CONFS->CaptionCharset() : QString());
}

void Win::LessonWhole(WMedia *media)
{
    if (!courseOpen || !media)
        return;
    // The variant in use may not be the one that finished.
    const QString file = media->WholeFile();
    // An empty name means no variant is whole yet, so there are no streams to read.
    if (file.isEmpty())
        return;
    captionIndex->Refresh(media->id, file);
    // Only the lesson in use has its session told.
    if (media == current)
        captions->Whole();
}

QVector<CaptionHit> Win::FindCaptions(const QString &query, int limit, int *total)
{
    if (!courseOpen) {
        *total = 0;
        return {};
    }
    return captionIndex->Find(query, limit, total);
}

void Win::StartAt(WMedia *media, double seconds)
{
    if (!courseOpen || !media)
        return;
    main->Controls(true);
    // reportsOpen means the decoder has reported this item started, so the jump can happen now;
    // before that it must wait.
    if (media == current && reportsOpen) {
        JumpExact(seconds);
        if (!playing) {
            playing = decoder->Play(1);
            main->foot->Play(playing);
            PreventSleep(playing);
        }
        return;
    }
    if (media != current)
        Start(media);
    // Once it plays (or, still starting, when it does) the jump follows.
    if (media == current) {
        cueItem = media;
        cueAt = seconds;
    }
}

void Win::CueStarted(WMedia *media)
{
    if (media && media == current && cueItem == media && cueAt >= 0)
        JumpExact(cueAt);
    // Cleared after every start, so a kept jump fires at most once and never on another item.
    cueItem = nullptr;
    cueAt = -1;
}

void Win::TranscriptWire(STranscript *pane)
{
    connect(pane, &STranscript::Open, this, &Win::PlayFrom);
}

void Win::TranscriptChanged()
{
    STranscript *pane = side->TranscriptPane();
    if (!pane)
        return;
    QList<QPair<int, QString>> marks;
    // Note marks come from the lesson the session shows, and only while a course is open.
    if (WMedia *media = captions->Media(); media && courseOpen)
        for (const Note &note : Notes::Item(lid, cid, media->id))
            marks.append({note.at, note.text});
    pane->Show(captions->Model().Cues(), marks);
    // The cue at the decoder's clock is highlighted at once.
    pane->Current(captions->Model().At(decoder->Clock()));
}

void Win::PlayFrom(double seconds)
{
    auto *media = qobject_cast<WMedia *>(current);
    // A cue is acted on only when it belongs to the playing lesson and that lesson has started.
    if (!courseOpen || !media || media != captions->Media() || !reportsOpen)
        return;
    main->Controls(true);
    JumpExact(seconds);
    if (!playing) {
        playing = decoder->Play(1);
        main->foot->Play(playing);
        PreventSleep(playing);
    }
}

void Win::LoadCaptions(WMedia *media)
{
    if (!media)
        return;
    const QString file = QFileDialog::getOpenFileName(
        this, tr("Load Captions"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        tr("Captions (*.vtt *.srt)"));
    if (!file.isEmpty())
        LoadCaptions(media, file);
}

void Win::LoadCaptions(WMedia *media, const QString &file)
{
    if (!media || !courseOpen)
        return;
    // "lesson.fa.srt" is Persian; a name without a language tag gives none.
    const QStringList parts = QFileInfo(file).fileName().split(QLatin1Char('.'));
    // "talk.v2.fa.srt" gives four parts; the second to last, "fa", is used only when
    // CaptionFiles::Language accepts it. "talk.srt" has two parts and gives none.
    const QString language = parts.size() >= 3 && CaptionFiles::Language(parts[parts.size() - 2])
                                 ? parts[parts.size() - 2]
                                 : QString();
    // Set before Add, so the Added handler knows which lesson the file was for.
    captionsLoaded = media;
    captions->Add(media, file, language);
}
