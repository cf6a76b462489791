#pragma once
#include "course/SearchText.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class WMedia;

// A caption line the course search found: the lesson and the cue's time above the line,
// whose matching part is in bold. A click (or Enter, or Space) opens the lesson at the cue.
class WCaptionHit : public QFrame
{
    Q_OBJECT
public:
    WCaptionHit(const CaptionHit &hit, WMedia *media, const QString &query);

    const CaptionHit hit;
    QPointer<WMedia> media;
    QLabel *place; // "2. Lesson · 0:21"
    QLabel *text;

    // m:ss below an hour, h:mm:ss from there.
    static QString Clock(double seconds);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Open();
};
