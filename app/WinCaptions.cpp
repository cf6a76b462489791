#include "store/Configs.h"
#include "app/WSide.h"
#include "app/Win.h"
#include "captions/CaptionFiles.h"
#include "captions/CaptionSession.h"
#include "captions/MCaption.h"
#include "captions/STranscript.h"
#include "course/WMedia.h"
#include "notes/Notes.h"
#include "platform/PreventSleep.h"
#include "player/Decoder.h"
#include "view/WFoot.h"
#include "view/WMain.h"
#include "ui/BButton.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>

void Win::CaptionsWire()
{
    captions = new CaptionSession(main->caption, this);
    captions->charset = [] { return CONFS ? CONFS->CaptionCharset() : QString(); };
    captions->sized = [](int size) {
        if (CONFS)
            CONFS->CaptionSize(size);
    };
    captions->clock = [this] { return decoder ? decoder->Clock() : -1.0; };
    main->caption->Scale(CONFS ? CONFS->captionSize.load() : int(MCaption::Medium));
    connect(main->foot->captions, &QPushButton::clicked, this, [this] {
        main->Controls(true);
        captions->Menu(main->foot->captions);
    });
    // The button says whether captions show.
    const auto icon = [this] {
        main->foot->captions->SetIcon(captions->Shown() && captions->Track() >= 0 ? QStringLiteral("captions_on")
                                                                                : QStringLiteral("captions"));
    };
    connect(captions, &CaptionSession::Chosen, this, icon);
    // The transcript follows the lesson's cues, and its moment.
    connect(captions, &CaptionSession::Changed, this, [this] {
        if (side->TranscriptPane()->isVisible())
            TranscriptChanged();
    });
    connect(captions, &CaptionSession::Current, side->TranscriptPane(), &STranscript::Current);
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
    if (WMedia *media = captions->Media(); media && courseOpen)
        for (const Note &note : Notes::Item(lid, cid, media->id))
            marks.append({note.at, note.text});
    pane->Show(captions->Model().Cues(), marks);
    pane->Current(captions->Model().At(decoder->Clock()));
}

void Win::PlayFrom(double seconds)
{
    auto *media = qobject_cast<WMedia *>(current);
    if (!courseOpen || !media || media != captions->Media() || !reportsOpen)
        return;
    main->Controls(true);
    // The jump goes by whole seconds: the second the cue starts in.
    decoder->Jump(int(std::floor(seconds)), Decoder::JTO);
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
    const QString language = parts.size() >= 3 && CaptionFiles::Language(parts[parts.size() - 2])
                                 ? parts[parts.size() - 2]
                                 : QString();
    captions->Add(media, file, language);
}
