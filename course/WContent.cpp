/*
 * Implements the rows of a course outline: media, text and exam items built from one JSON item
 * each. The constructor only reads data, and Build() creates the widgets once, the first time it
 * is called (Mark() calls it). Progress flows from Progressed(), which reloads a media item's
 * covered units, through ShowProgress(), which updates the done label and, via Speak(), the
 * accessible name, up to the owning segment. HasVisibleText decides whether a description label is
 * built; it tries a quick scan before parsing the markup.
 */
#include "course/WContent.h"

#include "course/CourseHost.h"
#include "course/Links.h"
#include "course/Progress.h"
#include "course/SearchText.h"
#include "course/WExam.h"
#include "course/WSegment.h"
#include "ui/Icon.h"
#include "ui/LElide.h"
#include "ui/LWrap.h"
#include "ui/Language.h"
#include "ui/Style.h"

#include <algorithm>
#include <climits>

#include <QHBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QTime>
#include <QVBoxLayout>

namespace {

// Whether markup surely shows text, read without parsing it: a character that is not white
// space stands outside every tag, and nothing in the markup could hide it (an entity, a
// comment, style or script content, a display rule). False means only "not sure".
bool SurelyVisible(const QString &html)
{
    // Entities and display or visibility rules could hide or produce text, so any of them sends
    // the markup to the full parse.
    if (html.contains(QLatin1Char('&')) || html.contains(QLatin1String("display"), Qt::CaseInsensitive)
        || html.contains(QLatin1String("visibility"), Qt::CaseInsensitive))
        return false;
    static const char *const hiding[] = {"style", "script", "head", "title"};
    bool seen = false;
    for (int i = 0, n = html.size(); i < n; ++i) {
        const QChar c = html.at(i);
        if (c != QLatin1Char('<')) {
            seen = seen || !c.isSpace();
            continue;
        }
        // The tag name starts after "<" or after "</".
        const int start = i + 1 < n && html.at(i + 1) == QLatin1Char('/') ? i + 2 : i + 1;
        if (start >= n || !html.at(start).isLetter())
            return false; // a comment, a declaration or a bare '<'
        int end = start;
        while (end < n && html.at(end).isLetterOrNumber())
            ++end;
        const QStringView name = QStringView(html).mid(start, end - start);
        for (const char *tag : hiding)
            if (name.compare(QLatin1String(tag), Qt::CaseInsensitive) == 0)
                return false;
        // To the end of the tag; a '>' inside a quoted attribute does not end it.
        QChar quote;
        // `i` is left on the '>' that closes the tag, and the outer loop moves past it.
        for (i = end; i < n; ++i) {
            const QChar t = html.at(i);
            if (!quote.isNull()) {
                if (t == quote)
                    quote = QChar();
            } else if (t == QLatin1Char('"') || t == QLatin1Char('\'')) {
                quote = t;
            } else if (t == QLatin1Char('>')) {
                break;
            }
        }
        if (i >= n)
            return false; // an unclosed tag
    }
    // True only if some non-space character stood outside the tags: "<b>Hi</b>" gives true, and
    // "<br> " gives false.
    return seen;
}

}

bool HasVisibleText(const QString &html)
{
    if (html.isEmpty())
        return false; // the common case, and parsing is the slow part of building a row
    if (SurelyVisible(html))
        return true;
    // The slow path: the markup is parsed into a text document, and the function looks for any
    // non-space character in its plain text.
    const QString text = QTextDocumentFragment::fromHtml(html).toPlainText();
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

namespace {

// Minutes as seconds, held at the ends of int: any number a course document can carry fits.
int MinutesToSeconds(int minutes)
{
    // The product is taken in 64 bits and then clamped: 40 minutes gives 2400, and INT_MAX minutes
    // gives INT_MAX instead of wrapping.
    return int(qBound(qint64(INT_MIN), qint64(minutes) * 60, qint64(INT_MAX)));
}

// Media times are in milliseconds, and integer division drops the remainder (90500 gives 90). Text
// times are in minutes, and an exam's time is in minutes inside its "exam" object. A missing value
// gives 0.
int Seconds(const QJsonObject &item, WContent::TYPE kind)
{
    switch (kind) {
    case WContent::MEDIA:
        return item.value(QLatin1String("time")).toInt() / 1000;
    case WContent::TEXT:
        return MinutesToSeconds(item.value(QLatin1String("time")).toInt());
    case WContent::EXAM:
        return MinutesToSeconds(item.value(QLatin1String("exam")).toObject().value(QLatin1String("time")).toInt());
    }
    return 0;
}

// "h:mm:ss" without leading zeros and the first colon after them: 45 s reads "00:45".
// A day or more has no time of day and reads empty.
QString TimeText(int seconds)
{
    // 45 formats as "0:00:45", and the pattern strips the leading "0:" to leave "00:45". 600
    // becomes "10:00", and 3725 stays "1:02:05".
    if (seconds < 0 || seconds >= 24 * 3600)
        return QString();
    static const QRegularExpression lead(QStringLiteral("^0*:?"));
    return QTime::fromMSecsSinceStartOfDay(seconds * 1000)
        .toString(QStringLiteral("h:mm:ss"))
        .remove(lead);
}

}

// `type` comes from the caller's kind, while the string member `kind` comes from the item's "type"
// field and picks the icon and the spoken label.
WContent::WContent(int number, const QJsonObject &item, WSegment *segment, WExam *prerequisite,
                   WContent::TYPE kind)
    : type(kind), duration(Seconds(item, kind)),
      id(QByteArray::fromHex(item.value(QLatin1String("_id")).toString().toLatin1())),
      prerequisite(prerequisite), segment(segment), number(number),
      title(item.value(QLatin1String("name")).toString()),
      source(item.value(QLatin1String("desc")).toString()),
      kind(item.value(QLatin1String("type")).toString()), seconds(duration)
{
    name = title.toLower();
    desc = source.toLower();
    setFocusPolicy(Qt::TabFocus);
    // After a language switch, the name label's direction-mark prefix is renewed, and the progress
    // texts and accessible name are written again.
    Language::Switched(this, [this] {
        if (auto *label = qobject_cast<LElide *>(nameLabel))
            label->SetPrefix(DirMarked(QString()));
        ShowProgress();
    });
}

// Joins the number and title, the item's kind, its time and its progress. A 750-second video 40%
// watched reads "3. Intro, Video lesson, 12:30, 40% watched", and an unknown kind leaves its part
// out.
void WContent::Speak()
{
    QString what;
    if (kind == QLatin1String("vid"))
        what = tr("Video lesson");
    else if (kind == QLatin1String("aud"))
        what = tr("Audio lesson");
    else if (kind == QLatin1String("txt"))
        what = tr("Text page");
    else if (kind == QLatin1String("exm"))
        what = tr("Exam");
    QStringList parts{QString::number(number) + QStringLiteral(". ") + title};
    if (!what.isEmpty())
        parts << what;
    if (seconds > 0)
        parts << TimeText(seconds);
    const int done = Done();
    if (Finished())
        parts << tr("Done");
    else if (done > 0)
        parts << tr("%1% watched").arg(done);
    setAccessibleName(parts.join(tr(", ")));
}

void WContent::Build()
{
    // Building only once keeps repeated Mark() calls from adding a second layout.
    if (nameLabel)
        return;
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(15, 6, 15, 6);
    box->setSpacing(0);
    auto *rowWidget = new QWidget;
    rowWidget->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    box->addWidget(rowWidget);

    // The direction mark keeps the number at the start of the line.
    auto *label = new LElide(210, DirMarked(QString()));
    label->setObjectName(QStringLiteral("name"));
    label->SetText(QString::number(number) + QStringLiteral(". ") + title);
    nameLabel = label;
    nameLabel->setToolTip(title);
    row->addWidget(nameLabel);
    row->addStretch();

    // An item without a time gets no time label.
    if (seconds) {
        timeLabel = new QLabel(TimeText(seconds));
        timeLabel->setObjectName(QStringLiteral("time"));
        timeLabel->setContentsMargins(3, 3, 0, 0);
        row->addWidget(timeLabel);
    }

    doneLabel = new QLabel;
    doneLabel->setObjectName(QStringLiteral("done"));
    doneLabel->setContentsMargins(0, 3, 6, 0);
    row->addWidget(doneLabel);
    ShowProgress();

    iconLabel = new QLabel;
    iconLabel->setPixmap(Icon::Icons.value(kind));
    row->addWidget(iconLabel);

    // The description is built only when it shows text, and it stays hidden until Mark(true). The
    // style sheet colors its links.
    if (HasVisibleText(source)) {
        descLabel = new LWrap(QStringLiteral("<style>A {color: #FF0}</style><div style='line-height: 1.1;'>")
                              + source + QStringLiteral("</div>"));
        descLabel->setObjectName(QStringLiteral("desc"));
        descLabel->setContentsMargins(0, 5, 0, 0);
        Links::Route(descLabel);
        descLabel->hide();
        box->addWidget(descLabel);
    }
}

int WContent::Done() const
{
    switch (type) {
    case MEDIA:
        // A text item counts as fully done once any progress has been recorded, and as not started
        // otherwise.
        return Progress::Percent(covered, Progress::Units(duration));
    case TEXT:
        return covered.isEmpty() ? 0 : 100;
    case EXAM:
        // An EXAM row is treated as a WExam, whose passed flag gives 100 or 0.
        return static_cast<const WExam *>(this)->passed ? 100 : 0;
    }
    return 0;
}

bool WContent::Finished() const
{
    // A media item is finished at Progress::DonePercent; the other types need 100.
    return Done() >= (type == MEDIA ? Progress::DonePercent : 100);
}

void WContent::Progressed()
{
    // Only media progress is reloaded; the other types already hold theirs. The segment is told
    // last, so it sees the updated row.
    if (type == MEDIA)
        covered = Progress::Load(id, duration);
    ShowProgress();
    if (segment)
        segment->Progressed();
}

void WContent::ShowProgress()
{
    Speak();
    if (!doneLabel)
        return;
    // A check once finished, the watched share of a lesson begun, nothing otherwise.
    const int done = Done();
    if (Finished())
        doneLabel->setText(QString(QChar(0x2714)));
    else if (type == MEDIA && done > 0)
        doneLabel->setText(DirMarked(QString::number(done) + QLatin1Char('%')));
    else
        doneLabel->clear();
}

QString WContent::Hex() const
{
    return QString::fromLatin1(id.toHex());
}

// Name and desc are compared with the query as given; only the notes are compared with the folded
// query.
bool WContent::Search(const QString &query)
{
    // The learner's notes are compared folded (SearchFold): typed on another keyboard, or with
    // a zero-width non-joiner left out, a word of a note is still found.
    const bool shown = query.isEmpty() || name.contains(query) || desc.contains(query) ||
                       (!notes.isEmpty() && [&] {
                           const QString folded = SearchFold(query);
                           return !folded.isEmpty() && notes.contains(folded);
                       }());
    setVisible(shown);
    return shown;
}

void WContent::Mark(bool current)
{
    Build();
    // The style sheet highlights the current row. An empty sheet restores the normal look.
    setStyleSheet(current ? QStringLiteral("WContent {background: #223333} #name {font-weight: bold} "
                                           "#desc, #time, #name {color: #FFF}")
                          : QString());
    if (descLabel)
        descLabel->setVisible(current);
    if (!segment)
        return;
    WSHead *head = segment->head;
    // While this row is current, its segment's head is dimmed and its toggle is turned off, and
    // the segment is opened so the row can be seen.
    head->toggle = !current;
    head->opacity->setOpacity(current ? 0.3 : 0.999);
    if (current)
        segment->Open(true);
}

void WContent::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (isEnabled())
            if (CourseHost *host = HostOf(this))
                host->Start(this);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    case Qt::Key_Escape:
        // Escape moves focus to the window, leaving the outline.
        window()->setFocus(Qt::OtherFocusReason);
        return;
    default:
        WSearch::keyPressEvent(event);
    }
}

void WContent::mouseReleaseEvent(QMouseEvent *event)
{
    // A release of any other button is dropped, not passed on.
    if (event->button() != Qt::LeftButton)
        return;
    if (CourseHost *host = HostOf(this))
        host->Start(this);
}
