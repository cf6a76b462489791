#include "app/Configs.h"
#include "app/WDialog.h"
#include "app/Win.h"
#include "course/WSide.h"
#include "platform/PreventSleep.h"
#include "player/Decoder.h"
#include "view/WFoot.h"
#include "view/WMain.h"
#include "view/WSlider.h"

#include <QLabel>

void Win::Stop(bool final)
{
    main->Controls(true);
    playing = decoder->Play(0);
    main->foot->Play(playing);
    PreventSleep(playing);
    main->Stop();
    // The decoder thread must end before the window goes, whatever was current.
    if (final)
        decoder->Stop(true);
}

void Win::Jump(int seconds)
{
    decoder->Jump(seconds, Decoder::JTO);
}

void Win::Gain(int position)
{
    CONFS->gain = position;
    decoder->Gain(position / 100.0);
}

void Win::Rate(int position)
{
    CONFS->rate = position;
    const double rate = (position + 5) / 10.0;
    decoder->Rate(rate);
    main->foot->rate->label->setText(QString::asprintf("%01.1fx", rate));
    if (position >= 6 && !CONFS->ratea) {
        (new WDialog(this))
            ->Button(tr("Understand"), [] { CONFS->RateAlert(true); })
            ->Message(tr("Rate Computation."));
    }
}

void Win::Error(int, int, const QString &)
{
    Stop(false);
    side->show();
    main->Side(true);
}

void Win::Started(WMedia *, int, int)
{
}

void Win::Downloading(int)
{
}

void Win::Playing(int position, bool)
{
    if (position == -1 || position == -2) {
        main->Controls(true);
        playing = decoder->Play(position == -1 ? 1 : 0);
        main->foot->Play(playing);
        PreventSleep(playing);
        side->show();
        main->Side(true);
    }
}

// Filled in by the course session work; declared now so the panes can call them.
void Win::Course(const QByteArray &, const QByteArray &) {}
void Win::CourseLoad(int, int, const QString &) {}
void Win::Close(int, int, const QString &) {}
void Win::Start(WContent *) {}
void Win::Remove(WMedia *) {}
void Win::Download(const WMedia *, int) {}
void Win::Image(const QString &, const std::function<void()> &) {}
void Win::Images(const QJsonArray &) {}
void Win::Upload(int, QByteArray, bool) {}
void Win::Uploads() {}
void Win::Support() {}
