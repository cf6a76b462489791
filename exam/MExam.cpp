/*
 * A scroll area that shows one exam page at a time. Show builds a Page for a WExam, containing a
 * header of conditions, the questions, start and end buttons and hidden messages, and retires the
 * page it replaces. Attempt asks the host for clearance before Begin shows the questions and, for
 * a timed exam, starts the per-second Tick. End scores the answers, reports a first pass or a
 * followed failure, and may start the Retake countdown. Each Page holds its own counters and
 * timers. The time label belongs to the view and is used only by the page on view. Retake times
 * persist through Store::Metas.
 */
#include "exam/MExam.h"

#include "course/WExam.h"
#include "exam/BLoad.h"
#include "exam/ExamHost.h"
#include "exam/WQuestion.h"
#include "server/CourseServer.h"
#include "store/Metas.h"
#include "ui/Language.h"
#include "ui/Style.h"

#include <QDateTime>
#include <QLabel>
#include <QNetworkReply>
#include <QResizeEvent>
#include <QScroller>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <climits>

namespace {
// The exam view's messages start with this mark; the results are coloured by outcome.
const QString Lead = QStringLiteral("› ");
// Each opens a div that the result text closes after its arguments are filled in.
const QString FailedStyle = QStringLiteral("<div style='color:#B05'>› ");
const QString SucceededStyle = QStringLiteral("<div style='color:#098'>› ");

// The icons of the conditions, drawn by the embedded font.
const QChar ClockIcon(0xE000);
const QChar PrerequisiteIcon(0xE001);
const QChar MarkIcon(0xE002);
const QChar RetakeIcon(0xE003);
const QChar PassedIcon(0xE004);

// Most selectors match object names: "error", "result" and "head" are set here, and "image" is set
// by LImage.
const QString PageStyle = QStringLiteral(
    "QLabel {color: #333; font-size: 15px;}QRadioButton {color: #555; font-size: 13px;}"
    "QRadioButton::indicator::unchecked {border: 2px solid #AAA}QRadioButton::indicator::checked {border: 2px solid #AAA}"
    "QGroupBox {border: 0}BLoad {background: #409; border-radius: 5px}BLoad QLabel {color: #FFF; font-weight: bold}"
    "BLoad:focus {border: 2px solid #73ccd1}"
    "#question {border-top: 1px dotted #666}#image {border: 1px solid #999}"
    "#feature {color: #555; font-weight: bold; padding-top: 10px; font-size: 14px;}"
    "#result {font-size: 14px; font-weight: bold}#error {color: #B05; font-size: 14px; font-weight: bold}"
    "#head {background: #EEE; border-radius: 3px}");

// The band at the bottom of the view that the time label (34 pixels high, 14 above the edge)
// and the player view's side-bar toggle take.
constexpr int CornerBand = 48;

// Each message starts hidden; its object name chooses its look from PageStyle.
QLabel *Message(const QString &text, const QString &name, QVBoxLayout *box)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->hide();
    box->addWidget(label);
    return label;
}
}

// now counts seconds since the epoch, the unit that the stored attempt times and the retake
// arithmetic use.
MExam::MExam(QWidget *parent)
    : QScrollArea(parent), now([] { return QDateTime::currentSecsSinceEpoch(); })
{
    hide();
    setStyleSheet(QStringLiteral("QScrollArea {background: #FFF}QScrollBar::handle {background: #61D}"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    Language::Follow(this);
    // Lets a left-button drag scroll the page as a touch swipe would.
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);

    // Outside the scrolled page, so the remaining time stays in sight.
    timer = new QLabel(QStringLiteral("00:00:00"), this);
    timer->setObjectName(QStringLiteral("timer"));
    timer->setStyleSheet(QStringLiteral(
        "background: rgba(0,0,0,0.4); color: #FFF; font-size: 15px; font-weight: bold; border-radius: 3px"));
    timer->setFixedHeight(34);
    timer->setContentsMargins(15, 0, 15, 0);
    timer->hide();
}

void MExam::Init(const QDir &dataFolder)
{
    data = dataFolder;
}

bool MExam::Running() const
{
    return page && page->exam && page->exam->running;
}

void MExam::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // 48 pixels up puts the 34-pixel label 14 pixels above the bottom edge: in a view 600 high it
    // spans y 552 to 586.
    timer->move(18, height() - CornerBand);
}

// 60 minutes still reads in minutes. 90 becomes qRound(1.5) = 2 hours, and 2000 becomes
// qRound(1.39) = 1 day.
QString MExam::WaitText(int minutes)
{
    if (minutes <= 60)
        return tr("%n Minutes", nullptr, minutes);
    if (minutes <= 1440)
        return tr("%n Hours", nullptr, qRound(minutes / 60.0));
    return tr("%n Days", nullptr, qRound(minutes / 1440.0));
}

// Leading units are dropped and nothing is zero-padded: 3725 gives "1:2:5" and 90061 gives
// "1d/1:1:1".
QString MExam::Countdown(int seconds)
{
    QString text;
    if (seconds >= 86400)
        text += QString::number(seconds / 86400) + QStringLiteral("d/");
    if (seconds >= 3600)
        text += QString::number(seconds % 86400 / 3600) + QLatin1Char(':');
    if (seconds >= 60)
        text += QString::number(seconds % 3600 / 60) + QLatin1Char(':');
    return text + QString::number(seconds % 60);
}

// Always three padded fields with hours unbounded: 3725 gives "01:02:05".
QString MExam::Duration(int seconds)
{
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

void MExam::Show(WExam *exam)
{
    if (!exam)
        return;
    // Showing the same exam again keeps the page, including a running retake countdown, and only
    // clears the chosen answers.
    if (page && page->exam == exam) {
        for (WQuestion *question : page->list)
            question->Clear();
        show();
        return;
    }
    timer->hide();
    if (QWidget *old = takeWidget()) {
        // Its pending server check and its timers must not act any more.
        auto *retired = static_cast<Page *>(old);
        // deleteLater keeps the old page alive until the event loop runs, so a QPointer to it is
        // still set; the flag is what silences the pending answer.
        retired->retired = true;
        retired->attempt->stop();
        retired->retakeTimer->stop();
        old->deleteLater();
    }
    page = Build(exam);
    setWidget(page);
    show();

    Page *p = page;
    // Both timers are children of the page, so they die with it; the one-second interval drives
    // Tick and RetakeTick.
    p->attempt = new QTimer(p);
    p->attempt->setTimerType(Qt::CoarseTimer);
    p->attempt->setInterval(1000);
    p->retakeTimer = new QTimer(p);
    p->retakeTimer->setTimerType(Qt::CoarseTimer);
    p->retakeTimer->setInterval(1000);
    // Tick's timeout also arrives here, through the emitted Clicked. Ended is sent only if p is
    // still the page on view after End has reported.
    connect(p->end, &BLoad::Clicked, p, [this, p] {
        End(p);
        if (page == p)
            emit Ended();
    });
    connect(p->start, &BLoad::Clicked, p, [this, p] { Attempt(p); });

    if (const std::optional<qint64> attempted = Store::Metas::Attempted(exam->id)) {
        // A retake wait still running carries over: with a 30-minute wait and an attempt 600
        // seconds ago, left is 1800 - 600 = 1200 seconds.
        const qint64 left = qint64(exam->wait) * 60 - (now() - *attempted);
        if (left > 0) {
            Retake(p, int(qMin<qint64>(left, INT_MAX)));
            return;
        }
    }
    p->start->show();
}

MExam::Page *MExam::Build(WExam *exam)
{
    auto *p = new Page;
    p->exam = exam;
    p->setStyleSheet(PageStyle);
    auto *box = new QVBoxLayout(p);
    // The time label and the side-bar toggle sit in the view's bottom corners: the page ends
    // above them, so its last button and lines can be scrolled clear of both.
    box->setContentsMargins(20, 20, 20, 20 + CornerBand);
    box->setSpacing(5);

    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("head"));
    auto *headBox = new QVBoxLayout(head);
    headBox->setContentsMargins(20, 20, 20, 20);
    headBox->setSpacing(0);
    p->title = new QLabel(QStringLiteral("<div style='font-size: 18px; font-weight: bold; text-align: center'>") +
                          exam->name + QStringLiteral("</div>"));
    p->title->setWordWrap(true);
    headBox->addWidget(p->title);

    // The conditions line exists only when at least one condition is set; Texts checks for it
    // before filling it.
    if (exam->passed || exam->preq || exam->mark != 0 || exam->duration != 0 || exam->wait != 0) {
        p->feature = new QLabel;
        p->feature->setObjectName(QStringLiteral("feature"));
        p->feature->setWordWrap(true);
        headBox->addWidget(p->feature);
    }
    box->addWidget(head);

    p->questions = new QWidget;
    auto *list = new QVBoxLayout(p->questions);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    int number = 1;
    for (const QJsonValue &question : exam->questions) {
        auto *q = new WQuestion(number++, question.toObject(), data);
        list->addWidget(q);
        p->list.append(q);
    }
    // The dotted rule goes between questions, not above the first.
    if (!p->list.isEmpty())
        p->list.first()->setObjectName(QString());
    // The questions stay hidden until Begin.
    p->questions->hide();
    box->addWidget(p->questions);

    p->end = new BLoad(QString());
    p->end->hide();
    box->addWidget(p->end);
    p->start = new BLoad(QString());
    p->start->hide();
    box->addWidget(p->start);
    box->addSpacing(5);
    p->failure = Message(QString(), QStringLiteral("error"), box);
    p->over = Message(QString(), QStringLiteral("error"), box);
    p->result = Message(QString(), QStringLiteral("result"), box);
    p->retake = Message(QString(), QStringLiteral("error"), box);
    box->addStretch();
    Texts(p);
    // A page on screen speaks the new language at once, whatever it shows.
    Language::Switched(p, [this, p] { Texts(p); });
    return p;
}

void MExam::Texts(Page *p)
{
    WExam *exam = p->exam;
    // The conditions appear in a fixed order, joined by five spaces inside a pre-wrap block so
    // that the gaps survive.
    if (p->feature && exam) {
        QStringList conditions;
        if (exam->passed)
            conditions << QStringLiteral("<span style='white-space: nowrap; color: #098;'>") + PassedIcon +
                              QLatin1Char(' ') + tr("Passed") + QStringLiteral("</span>");
        if (exam->preq)
            conditions << QStringLiteral("<span style='white-space: nowrap; color: #B05;'>") + PrerequisiteIcon +
                              QLatin1Char(' ') + tr("Prerequisite of Later Items") + QStringLiteral("</span>");
        if (exam->mark != 0)
            conditions << QStringLiteral("<span style='white-space: nowrap'>") + MarkIcon + QLatin1Char(' ') +
                              tr("Minimum Mark: %1").arg(exam->mark) + QStringLiteral("</span>");
        if (exam->duration != 0)
            conditions << QStringLiteral("<span style='white-space: nowrap'>") + ClockIcon + QLatin1Char(' ') +
                              tr("Exam Time: %n Minutes", nullptr, exam->duration) + QStringLiteral("</span>");
        if (exam->wait != 0)
            conditions << QStringLiteral("<span style='white-space: nowrap'>") + RetakeIcon + QLatin1Char(' ') +
                              tr("Retake After: %1").arg(WaitText(exam->wait)) + QStringLiteral("</span>");
        p->feature->setText(
            QStringLiteral("<div style='white-space: pre-wrap; line-height: 1.3; text-align: center'>") +
            DirMarked(conditions.join(QStringLiteral("     "))) + QStringLiteral("</div>"));
    }
    p->end->Label()->setText(tr("End Exam"));
    p->end->setAccessibleName(tr("End Exam"));
    p->start->Label()->setText(tr("Start Exam"));
    p->start->setAccessibleName(tr("Start Exam"));
    p->failure->setText(Lead + tr("Server Unreachable."));
    p->over->setText(Lead + tr("Exam Time Over."));
    // The result is rebuilt only after End has set correct, so a language switch keeps the score
    // in the new language.
    if (exam && p->correct >= 0)
        p->result->setText((p->pass ? SucceededStyle + tr("%1 of %2 Correct, Mark Reached.")
                                    : FailedStyle + tr("%1 of %2 Correct, Mark Not Reached."))
                               .arg(p->correct)
                               .arg(exam->count) +
                           QStringLiteral("</div>"));
    // left is positive only while a retake countdown runs.
    if (p->left > 0)
        p->retake->setText(Lead + tr("Retake In: %1").arg(Countdown(p->left)));
}

void MExam::Attempt(Page *p)
{
    WExam *exam = p->exam;
    if (!exam)
        return;
    // An exam already passed, or one the server does not follow, starts without asking for
    // clearance.
    if (exam->passed || !exam->online) {
        Begin(p);
        return;
    }
    p->start->Busy(true);
    p->failure->hide();
    // The QPointer becomes null if the page is deleted before the host answers.
    const QPointer<Page> asked(p);
    auto answer = [this, asked](int error, int wait) {
        // The page that asked was replaced or deleted meanwhile: the answer is no longer wanted.
        if (!asked || asked->retired)
            return;
        Page *p = asked;
        p->start->Busy(false);
        WExam *exam = p->exam;
        if (!exam)
            return;
        if (error != 0) {
            p->failure->show();
        } else if (wait != 0) {
            // Stores the implied attempt time so that Show's formula gives back the same wait:
            // with a 30-minute wait and 600 seconds from the server, the stored time is now -
            // 1200.
            Remember(exam->id, now() + wait - qint64(exam->wait) * 60);
            Retake(p, wait);
        } else if (!isHidden()) {
            Begin(p);
        }
        // Hidden: the learner went elsewhere while the server answered; the start button waits.
    };
    // Without a host the attempt fails at once, as if the network were down, and shows the
    // unreachable message.
    if (ExamHost *host = ExamHostOf(this))
        host->ExamCheck(exam->id, answer);
    else
        answer(QNetworkReply::UnknownNetworkError, 0);
}

void MExam::Begin(Page *p)
{
    WExam *exam = p->exam;
    for (WQuestion *question : p->list)
        question->Clear();
    exam->running = true;
    p->questions->show();
    p->result->hide();
    p->over->hide();
    p->end->show();
    p->start->hide();
    // An untimed exam shows no time label and never ticks.
    if (exam->duration == 0)
        return;
    p->remaining = int(qMin<qint64>(qint64(exam->duration) * 60, INT_MAX));
    timer->setText(Duration(p->remaining));
    timer->adjustSize();
    timer->show();
    timer->raise();
    // Drops the connection of an earlier Begin on this page, so the timer never drives two Ticks
    // per second.
    disconnect(p->attempt, &QTimer::timeout, nullptr, nullptr);
    connect(p->attempt, &QTimer::timeout, p, [this, p] { Tick(p); });
    p->attempt->start();
}

void MExam::Tick(Page *p)
{
    // The tick after the one that showed 00:00:00 ends the attempt.
    if (p->remaining < 0) {
        p->over->show();
        // Goes through the same End and Ended path as a learner's click, without BLoad's busy
        // check.
        emit p->end->Clicked();
        return;
    }
    // Shows the value and then counts down; after the tick that shows 00:00:00, remaining is -1.
    timer->setText(Duration(p->remaining--));
    timer->adjustSize();
}

void MExam::End(Page *p)
{
    // The attempt timer is stopped first, so a tick cannot end the attempt a second time.
    p->attempt->stop();
    // A page that is no longer on view must not hide the label the current page uses.
    if (page == p)
        timer->hide();
    p->questions->hide();
    p->result->show();
    p->end->hide();
    WExam *exam = p->exam;
    if (!exam)
        return;
    exam->running = false;

    int correct = 0;
    QList<CourseServer::Answer> answers;
    for (WQuestion *question : p->list) {
        // A choice of 0 counts as correct, and a negative one is left out of the report.
        const int chosen = question->Chosen();
        if (chosen == 0)
            ++correct;
        if (chosen >= 0)
            answers.append({question->Id(), chosen});
    }
    // The mark is a percentage of exam->count: 7 of 9 gives qRound(77.8) = 78, which passes a mark
    // of 75. A count of 0 scores 0.
    const int percent = exam->count ? qRound(correct * 100.0 / exam->count) : 0;
    const bool pass = percent >= exam->mark;
    // Read before exam->passed is updated below, so that only the first pass is reported.
    const bool before = exam->passed;

    p->correct = correct;
    p->pass = pass;
    Texts(p);
    if (pass) {
        p->questions->setStyleSheet(QStringLiteral("#answer {color: #098}"));
        p->questions->show();
    } else {
        // Only a failure on an exam never passed starts the wait. Otherwise the start button
        // returns at once.
        if (!before && exam->wait != 0) {
            Remember(exam->id, now());
            Retake(p, int(qMin<qint64>(qint64(exam->wait) * 60, INT_MAX)));
        } else {
            p->start->show();
        }
    }

    // Only the first pass is reported, and failures only where the server follows them.
    if (before || (!pass && !exam->online))
        return;
    exam->passed = pass;
    // The outcome holds every answer collected above, not just the correct ones.
    QByteArray outcome = CourseServer::ExamOutcome(exam->id, correct, answers);
    if (ExamHost *host = ExamHostOf(this))
        host->ExamMark(exam, outcome);
}

void MExam::Retake(Page *p, int seconds)
{
    p->left = seconds;
    p->start->hide();
    p->retake->show();
    disconnect(p->retakeTimer, &QTimer::timeout, nullptr, nullptr);
    connect(p->retakeTimer, &QTimer::timeout, p, [this, p] { RetakeTick(p); });
    p->retakeTimer->start();
    // Called directly so the countdown text appears at once instead of a second later.
    RetakeTick(p);
}

void MExam::RetakeTick(Page *p)
{
    p->retake->setText(Lead + tr("Retake In: %1").arg(Countdown(p->left)));
    // With left at 2 it shows "2", then "1" a second later, and then brings the start button back.
    if (--p->left > 0)
        return;
    p->retakeTimer->stop();
    disconnect(p->retakeTimer, &QTimer::timeout, nullptr, nullptr);
    p->result->hide();
    p->over->hide();
    p->retake->hide();
    p->start->show();
}

void MExam::Remember(const QByteArray &examId, qint64 seconds)
{
    // The stored seconds are the time the attempt counts from; Show later measures the remaining
    // wait from it.
    Store::Metas::Remember(examId, seconds);
}
