#pragma once
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QMetaObject>

class BButton;
class ISection;
class LTime;
class QLabel;
class WGain;
class WMedia;
class WRate;
class WSlider;

// The control bar at the bottom of the player view: title, section and time of the item,
// the seek slider and the play, volume, rate and side-bar controls. It only shows and emits;
// the main window connects the buttons and sliders.
class WFoot : public QFrame
{
    Q_OBJECT
public:
    explicit WFoot(QWidget *parent);
    void Started(WMedia *media);
    void Play(bool playing);
    void Playing(int second);
    void Downloading(int seconds);
    // The passage being repeated, in seconds: none (from < 0), its start alone (to < 0), or
    // both; the repeat button and the seek bar show it.
    void Passage(double from, double to);

    QLabel *TitleLabel() const { return title; }
    QLabel *SectionLabel() const { return section; }
    LTime *Time() const { return time; }

    BButton *side;
    BButton *play;
    BButton *note; // adds a note at the current moment
    BButton *captions; // the captions menu: off, languages, sizes
    BButton *repeat; // a passage: start, end, clear
    WSlider *seek;
    WRate *rate;
    WGain *gain;

private:
    // Drops the item's sections, before they go with the item.
    void Forget();
    // What a screen reader says of the seek bar: "m:ss of m:ss".
    void Speak(int second);

    bool dragging = false;                 // the seek handle is held
    // What the texts show, to say it again in another language.
    int playState = -1; // -1 before the first Play
    double passageFrom = -1, passageTo = -1;
    bool spoken = false;
    QList<ISection *> *sections = nullptr; // the item's, not owned
    const ISection *shown = nullptr;       // the section whose name is up
    QMetaObject::Connection itemGone;
    LTime *time;
    QIcon playIcon{QStringLiteral(":/img/play.svg")};
    QIcon pauseIcon{QStringLiteral(":/img/pause.svg")};
    QLabel *title;
    QLabel *section;
};
