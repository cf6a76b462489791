/*
 * Builds one clickable search result for a caption cue and opens its lesson at the cue's time. The
 * constructor writes a place line from the lesson's number, title and Clock(start). It also builds
 * a rich-text body from SearchMarked, split at its "<br>" markers, with each line in a div whose
 * direction follows the matching raw caption line. Mouse and keyboard activation both reach
 * Open(), which hands the media and start time to the host found from this widget.
 */
#include "course/WCaptionHit.h"

#include "course/CourseHost.h"
#include "course/WMedia.h"
#include "ui/Language.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

QString WCaptionHit::Clock(double seconds)
{
    // Fractions are dropped and negative times count as 0. For example, 81.7 s reads "1:21", and
    // 3725 s reads "1:02:05".
    const int s = qMax(0, int(std::floor(seconds)));
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

WCaptionHit::WCaptionHit(const CaptionHit &found, WMedia *lesson, const QString &query) : hit(found), media(lesson)
{
    setObjectName(QStringLiteral("hit"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 6, 15, 6);
    box->setSpacing(2);
    // Without a lesson the name is empty, and the place line starts with the separator.
    const QString lessonName = lesson ? QString::number(lesson->number) + QStringLiteral(". ") + lesson->title : QString();
    // Starts with a number: the direction mark keeps it at the row's start.
    place = new QLabel(DirMarked(lessonName + QStringLiteral(" \u00B7 ") + DirMarked(Clock(hit.start))));
    place->setObjectName(QStringLiteral("time"));
    place->setTextFormat(Qt::PlainText);
    place->setWordWrap(true);
    box->addWidget(place);
    // Escaped, the match in bold; each line in its own direction.
    const QStringList lines = hit.text.split(QLatin1Char('\n'));
    // Escaping turns every '<' of the text into "&lt;", so each "<br>" comes from a '\n'. The
    // pieces therefore line up one to one with `lines`.
    const QStringList htmls = SearchMarked(hit.text, query).split(QStringLiteral("<br>"));
    QString html;
    for (int i = 0; i < htmls.size(); ++i)
        html += (lines.value(i).isRightToLeft() ? QStringLiteral("<div dir=\"rtl\">") : QStringLiteral("<div dir=\"ltr\">")) +
                htmls[i] + QStringLiteral("</div>");
    text = new QLabel(html);
    text->setObjectName(QStringLiteral("name"));
    text->setTextFormat(Qt::RichText);
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    text->setWordWrap(true);
    text->setMinimumWidth(0);
    // An ignored horizontal size hint lets the label shrink to the pane's width and wrap, instead
    // of widening the row to its longest line.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    box->addWidget(text);
    // What a screen reader says: the lesson, the moment and the line.
    setAccessibleName(tr("%1, at %2: %3").arg(lessonName, Clock(hit.start), QString(hit.text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
}

void WCaptionHit::Open()
{
    // `media` becomes null when the lesson widget is destroyed; a disabled lesson is ignored as
    // well.
    if (!media || !media->isEnabled())
        return;
    if (CourseHost *host = HostOf(this))
        host->StartAt(media, hit.start);
}

void WCaptionHit::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the row, after the pointer was dragged away, does not open the lesson.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        event->accept();
        Open();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void WCaptionHit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Open();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}
