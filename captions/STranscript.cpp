/*
 * Builds the transcript list, one clickable row per cue with its start time, its text with each
 * line in its own direction, and a mark whose tooltip lists the notes that fall inside the cue.
 * Show rebuilds every row and the starts table, so a click can turn a row's index back into
 * seconds. Current moves the highlight and calls Reveal, which scrolls only while Following holds.
 * The moving flag is set around every scroll the pane makes itself, so that only the learner's
 * scrolls restart the scrolled timer.
 */
#include "captions/STranscript.h"

#include "ui/BButton.h"
#include "ui/Language.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {
// m:ss below an hour, h:mm:ss from there, as the notes write their moments.
QString Clock(double seconds)
{
    // Negative times clamp to 0 and fractions are dropped: 75.9 gives "1:15", 3725 gives
    // "1:02:05", -2 gives "0:00".
    const int s = qMax(0, int(std::floor(seconds)));
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}
}

WCueRow::WCueRow(int number, const Cue &cue, const QStringList &notes) : index(number)
{
    setObjectName(QStringLiteral("cue"));
    setCursor(Qt::PointingHandCursor);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(15, 5, 10, 5);
    box->setSpacing(8);
    // Starts with a number: the direction mark keeps it at the row's start.
    time = new QLabel(DirMarked(Clock(cue.start)));
    time->setObjectName(QStringLiteral("time"));
    time->setTextFormat(Qt::PlainText);
    box->addWidget(time, 0, Qt::AlignTop);
    // Escaped, with only bold and italic as markup; each line in its own direction.
    const QStringList lines = cue.text.split(QLatin1Char('\n'));
    // The markup is split on the same line breaks as the plain text; lines.value(i) stays in range
    // if the two splits differ in count.
    const QStringList htmls = cue.Html().split(QStringLiteral("<br>"));
    QString html;
    for (int i = 0; i < htmls.size(); ++i)
        html += (FirstStrong(lines.value(i)) == Qt::RightToLeft ? QStringLiteral("<div dir=\"rtl\">")
                                                                 : QStringLiteral("<div dir=\"ltr\">")) +
                htmls[i] + QStringLiteral("</div>");
    text = new QLabel(html);
    text->setObjectName(QStringLiteral("name"));
    text->setTextFormat(Qt::RichText);
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    text->setWordWrap(true);
    text->setMinimumWidth(0);
    // An ignored horizontal size policy with no minimum width lets the label wrap to the row's
    // width instead of widening the list.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    box->addWidget(text, 1);
    if (!notes.isEmpty()) {
        mark = new QLabel;
        mark->setObjectName(QStringLiteral("note"));
        mark->setFixedSize(6, 14);
        mark->setStyleSheet(QStringLiteral("background: #F5A623; border-radius: 2px"));
        // Whatever the learner typed, shown as typed.
        QStringList shown;
        for (const QString &note : notes)
            shown.append(note.isEmpty() ? WCueRow::tr("Bookmark") : note.toHtmlEscaped());
        // The joined notes are wrapped in a div so that the tooltip reads them as markup and the
        // br tags put each note on its own line.
        mark->setToolTip(QStringLiteral("<div>") + shown.join(QStringLiteral("<br>")) + QStringLiteral("</div>"));
        box->addWidget(mark, 0, Qt::AlignTop);
    }
}

void WCueRow::Mark(bool current)
{
    // An empty style sheet returns the row to the pane's default look.
    setStyleSheet(current ? QStringLiteral("WCueRow {background: #223333} #name, #time {color: #FFF}") : QString());
}

void WCueRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Opening only when the release lands inside the row lets a press that is dragged away cancel
    // the click; other buttons go to QFrame.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        event->accept();
        emit Open(index);
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

STranscript::STranscript()
{
    Language::Texts(this, [this] {
        title->SetText(tr("Transcript"));
        back->setToolTip(tr("Back to Contents"));
    });
    // A scroll of the learner's (bar, wheel or drag) holds the list for a while.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Scrolls made while moving is set come from Renew or Reveal, so they leave the timer
        // alone.
        if (!moving)
            scrolled.start();
    });
}

bool STranscript::Following() const
{
    // A timer that was never started means no learner scroll, so the list follows; otherwise it
    // follows again once Calm (4000 ms) has passed.
    return !scrolled.isValid() || scrolled.elapsed() >= Calm;
}

void STranscript::Show(const QVector<Cue> &cues, const QList<QPair<int, QString>> &notes)
{
    rows.clear();
    starts.clear();
    // After a rebuild nothing is highlighted until Current is called again.
    highlighted = -1;
    scrolled.invalidate();
    QWidget *fresh = new QWidget;
    auto *list = new QVBoxLayout(fresh);
    list->setSpacing(0);
    list->setContentsMargins(0, 5, 0, 10);
    if (cues.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("<div>") + tr("No Transcript.") + QStringLiteral("</div>"));
        empty->setObjectName(QStringLiteral("desc"));
        empty->setWordWrap(true);
        empty->setContentsMargins(15, 15, 15, 15);
        list->addWidget(empty);
    }
    for (int i = 0; i < cues.size(); ++i) {
        const Cue &cue = cues[i];
        // A note belongs to the cue showing at its second.
        QStringList noted;
        for (const auto &note : notes)
            if (note.first >= std::floor(cue.start) && note.first < cue.end)
                noted.append(note.second);
        auto *row = new WCueRow(i, cue, noted);
        connect(row, &WCueRow::Open, this, [this](int index) {
            scrolled.invalidate(); // the learner picked a cue: the list follows from there
            // An index outside starts gives 0 seconds.
            emit Open(starts.value(index));
        });
        rows.append(row);
        starts.append(cue.start);
        list->addWidget(row);
    }
    list->addStretch();
    // Swapping in the new list resets the scroll bar, which must not count as a learner scroll.
    moving = true;
    Renew(fresh);
    moving = false;
}

void STranscript::showEvent(QShowEvent *event)
{
    WPane::showEvent(event);
    // Reveal does nothing while the pane is hidden, so the highlighted cue is brought into view
    // again here when it is shown.
    Reveal();
}

void STranscript::Reveal()
{
    if (highlighted < 0 || !Following() || !isVisible())
        return;
    moving = true;
    // The vertical margin of a third of the viewport keeps the current row that far from the top
    // or bottom edge.
    scroll->ensureWidgetVisible(rows[highlighted], 0, scroll->viewport()->height() / 3);
    moving = false;
}

void STranscript::Current(int cue)
{
    // Repeating the same cue does nothing, so frequent position updates neither restyle nor
    // rescroll.
    if (cue == highlighted)
        return;
    if (highlighted >= 0 && highlighted < rows.size())
        rows[highlighted]->Mark(false);
    // Any value outside the rows, including -1, clears the highlight.
    highlighted = cue >= 0 && cue < rows.size() ? cue : -1;
    if (highlighted < 0)
        return;
    rows[highlighted]->Mark(true);
    Reveal();
}
