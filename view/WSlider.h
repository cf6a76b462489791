#pragma once
#include "ui/QtVersion.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPair>
#include <QProxyStyle>
#include <QSlider>
#include <QWidget>

class BButton;
class ISection;
class QLabel;
class QPainter;

// Makes a left click on a slider's groove jump there instead of stepping a page.
class SClickable : public QProxyStyle
{
    Q_OBJECT
public:
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

// The sliders of the control bar (seek, volume, rate): a two-pixel bar that shows the played
// and the downloaded part and gaps where the sections of the item begin. Clicks and drags are
// held to the downloaded part.
class WSlider : public QSlider
{
    Q_OBJECT
public:
    WSlider(int minimum, int maximum, int value);

    // How much of the item is downloaded, in seconds of the range.
    void Limit(int seconds);
    // Section starts draw gaps and name the tooltip; not owned, null for none.
    void Sections(QList<ISection *> *sections);

    // The parts the learner has watched, as a coverage bitmap of 5-second units (empty for
    // none): a thin line under the bar, apart from the downloaded part.
    void Watched(const QByteArray &map);
    const QByteArray &WatchedMap() const { return watchedMap; }

    double LimitFraction() const { return limit; }

    // The learner's notes on the item: a mark above the bar at each (second, text); hovering
    // a mark shows its text, a click on it emits NoteClicked with its second.
    void NoteMarks(const QList<QPair<int, QString>> &marks);
    const QList<QPair<int, QString>> &NoteMarkList() const { return noteMarks; }
    // The x of a mark at `second`, as drawn.
    int NoteX(int second) const;

    // A passage being repeated, in seconds of the range: a band from `from` to `to` over the
    // bar; `from` alone (to < 0) is a mark; from < 0 for none.
    void Passage(double from, double to);
    double PassageFrom() const { return passageFrom; }
    double PassageTo() const { return passageTo; }

signals:
    void NoteClicked(int second);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void PaintNotes(QPainter &painter, int top);
    // The mark under `x`, within a few pixels; -1 for none.
    int NoteNear(int x) const;

    QList<QPair<int, QString>> noteMarks;
    QColor noteColor{QStringLiteral("#F5A623")};
    QList<ISection *> *sections = nullptr;
    QColor track{QStringLiteral("#555")};
    QColor downloaded{QStringLiteral("#CCC")};
    QColor played{QStringLiteral("#73ccd1")};
    QColor watched{QStringLiteral("#3d8f94")};
    double limit = 1.0; // fraction of the range
    QByteArray watchedMap;

    void PaintPassage(QPainter &painter, double scale, int top);
    QColor passage{QStringLiteral("#F5A623")};
    double passageFrom = -1, passageTo = -1;
};

// Volume: a mute button that reveals its slider while hovered; the waves of the button's
// speaker fade with the volume.
class WGain : public QWidget
{
    Q_OBJECT
public:
    WGain();
    void Set(int value, bool relative);

    BButton *button;
    WSlider *slider;

public slots:
    void Toggle();
    void Change(int value);

protected:
    void enterEvent(EnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QByteArray svg;
};

// Playback rate: a label that reveals its slider while hovered. The main window writes the
// label from the slider's position.
class WRate : public QWidget
{
    Q_OBJECT
public:
    explicit WRate(int bottomMargin);
    void Set(int value, bool relative);

    WSlider *slider;
    QLabel *label;

protected:
    void enterEvent(EnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
