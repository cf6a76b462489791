/*
 * Builds the player's control bar and keeps it in step with the playing item. Started must come
 * first for each item: it binds the bar to the item's sections and length. Playing then moves the
 * handle, the time, the spoken description and the section name each second. Forget drops the
 * sections when the item is destroyed. Play and Passage store the state they show, so the texts
 * callback can write it again in another language.
 */
#include "view/WFoot.h"

#include "course/ISection.h"
#include "course/WMedia.h"
#include "ui/BButton.h"
#include "ui/Language.h"
#include "view/LTime.h"
#include "view/WSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// A moment as a screen reader says it: m:ss, or h:mm:ss from an hour on.
QString Spoken(int seconds)
{
    // Example: 75 gives 1:15, 3725 gives 1:02:05, and a negative value reads as 0:00.
    seconds = qMax(seconds, 0);
    const QString ss = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(ss);
    return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')).arg(ss);
}
}

WFoot::WFoot(QWidget *parent) : QFrame(parent)
{
    setFixedHeight(125);
    setStyleSheet(QStringLiteral("WFoot {background: QLinearGradient(x1: 0, y1: 0, x2: 0, y2: 1, "
                                 "stop: 0 rgba(0, 0, 0, 0), stop: 1 rgba(0, 0, 0, 0.8));}"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(10, 0, 10, 0);
    box->setSpacing(0);
    box->addStretch();

    auto *info = new QHBoxLayout;
    info->setContentsMargins(10, 0, 10, 5);
    time = new LTime;
    info->addWidget(time, 0, Qt::AlignBottom);
    auto *names = new QVBoxLayout;
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(0);
    title = new QLabel;
    title->setStyleSheet(QStringLiteral("QLabel {font-size: 17px; font-weight: bold}"));
    section = new QLabel;
    section->setStyleSheet(QStringLiteral("QLabel {font-size: 13px; font-weight: bold}"));
    section->hide();
    names->addWidget(title);
    names->addWidget(section);
    info->addLayout(names);
    box->addLayout(info);

    seek = new WSlider(0, 0, 0);
    seek->Limit(0);
    // Without tracking, the slider reports a new value only on release, so a drag does not seek at
    // every step.
    seek->setTracking(false);
    // While the handle is held, Playing leaves it where the user drags it.
    connect(seek, &QSlider::sliderPressed, this, [this] { dragging = true; });
    connect(seek, &QSlider::sliderReleased, this, [this] { dragging = false; });

    box->addWidget(seek);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    play = new BButton(QStringLiteral("play"), QString(), 20, 42, 0, 14);
    gain = new WGain;
    rate = new WRate(14);
    side = new BButton(QStringLiteral("side_on"), QString(), 22, 42, 0, 14);
    buttons->addWidget(play);
    buttons->addWidget(gain);
    repeat = new BButton(QStringLiteral("repeat"), QString(), 22, 42, 0, 14);
    buttons->addWidget(repeat);
    // Gives the repeat button its first icon and tooltip before any texts are applied.
    Passage(-1, -1);
    buttons->addStretch();
    captions = new BButton(QStringLiteral("captions"), QString(), 22, 42, 0, 14);
    buttons->addWidget(captions);
    note = new BButton(QStringLiteral("note"), QString(), 22, 42, 0, 14);
    buttons->addWidget(note);
    buttons->addWidget(rate);
    buttons->addSpacing(5);
    buttons->addWidget(side);
    box->addLayout(buttons);
    Language::Texts(this, [this] {
        seek->setAccessibleName(tr("Seek"));
        play->setToolTip(tr("Play/Pause"));
        side->setToolTip(tr("Open Sidebar"));
        captions->setToolTip(tr("Captions (C)"));
        note->setToolTip(tr("Add Note"));
        // Set from the state they show, in the new language.
        if (playState >= 0)
            Play(playState);
        Passage(passageFrom, passageTo);
        if (spoken)
            Speak(seek->value());
    });
}

void WFoot::Started(WMedia *media)
{
    // Drops the previous item's sections and its destroyed connection first.
    Forget();
    sections = &media->sections;
    // The sections belong to the course's rows, which a new course replaces.
    itemGone = connect(media, &QObject::destroyed, this, &WFoot::Forget);
    {
        // Blocked so that resetting the range and value is not taken as a seek by whatever the
        // main window connected.
        const QSignalBlocker block(seek);
        seek->setMaximum(media->duration);
        seek->setValue(0);
        seek->Limit(0);
        seek->Sections(sections);
        seek->Watched(media->covered);
    }
    title->setText(title->fontMetrics().elidedText(media->title, Qt::ElideRight, 300));
    section->hide();
    time->Total(media->duration);
    Speak(0);
}

void WFoot::Speak(int second)
{
    // Marks that the description exists, so the texts callback rebuilds it in a new language.
    spoken = true;
    // The slider's number alone would be read as bare seconds.
    seek->setAccessibleDescription(tr("%1 of %2").arg(Spoken(second), Spoken(seek->maximum())));
}

void WFoot::Forget()
{
    disconnect(itemGone);
    sections = nullptr;
    shown = nullptr;
    seek->Sections(nullptr);
    seek->Watched(QByteArray());
    seek->NoteMarks({});
}

void WFoot::Play(bool playing)
{
    playState = playing;
    play->setIcon(playing ? pauseIcon : playIcon);
    // Named by what a press does now; the change is announced.
    play->setAccessibleName(playing ? tr("Pause") : tr("Play"));
}

void WFoot::Playing(int second)
{
    if (!dragging) {
        const QSignalBlocker block(seek);
        seek->setValue(second);
    }
    time->Playing(second);
    Speak(second);
    // Sections are taken to be in time order: the scan stops at the first one starting after the
    // given second.
    if (!sections || sections->isEmpty())
        return;
    const ISection *current = nullptr;
    // Example: with sections at 0, 60 and 120 and second 90, the one at 60 is current.
    for (const ISection *candidate : *sections) {
        if (candidate->time > second)
            break;
        current = candidate;
    }
    // No name is shown before the first section starts.
    if (!current) {
        section->hide();
        shown = nullptr;
    } else if (current != shown) {
        section->setText(section->fontMetrics().elidedText(current->name, Qt::ElideRight, 300));
        section->show();
        shown = current;
    }
}

void WFoot::Downloading(int seconds)
{
    seek->Limit(seconds);
}

void WFoot::Passage(double from, double to)
{
    passageFrom = from;
    passageTo = to;
    // Example: (12.5, -1) shows repeat_a and asks for the end.
    if (from < 0) {
        repeat->SetIcon(QStringLiteral("repeat"));
        repeat->setToolTip(tr("Repeat: Set Start"));
    } else if (to < 0) {
        repeat->SetIcon(QStringLiteral("repeat_a"));
        repeat->setToolTip(tr("Repeat: Set End"));
    } else {
        repeat->SetIcon(QStringLiteral("repeat_on"));
        repeat->setToolTip(tr("Stop Repeating"));
    }
    seek->Passage(from, to);
}
