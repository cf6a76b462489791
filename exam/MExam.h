#pragma once
#include <QDir>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <functional>

class BLoad;
class QLabel;
class QResizeEvent;
class QTimer;
class WExam;
class WQuestion;

// The exam view over the player area: a white scrolling page with the exam's header and
// conditions, its questions and the buttons to start and end an attempt. It times the
// attempt, grades it, holds the learner back for the retake wait and reports the outcome
// through the main window. Interface thread only.
class MExam : public QScrollArea
{
    Q_OBJECT
public:
    // One exam's page; it lives until another exam is shown, and its timers go with it.
    class Page : public QWidget
    {
    public:
        QPointer<WExam> exam; // the course pane owns it and may delete it first
        QLabel *title = nullptr;
        QLabel *feature = nullptr; // only when a condition applies
        QWidget *questions = nullptr;
        QList<WQuestion *> list;
        BLoad *end = nullptr;
        BLoad *start = nullptr;
        QLabel *failure = nullptr; // the course server could not be reached
        QLabel *over = nullptr;    // the time limit ended the attempt
        QLabel *result = nullptr;
        QLabel *retake = nullptr;  // the retake countdown
        QTimer *attempt = nullptr;
        QTimer *retakeTimer = nullptr;
        int remaining = 0; // seconds of the attempt
        int left = 0;      // seconds of the retake wait
        int correct = -1;  // the last attempt's correct answers; -1 before the first ends
        bool pass = false; // and whether they reached the mark
        bool retired = false; // replaced by another exam's page
    };

    explicit MExam(QWidget *parent);

    // The course's "data" folder, where question pictures are.
    void Init(const QDir &dataFolder);
    const QDir &Data() const { return data; }
    // An attempt of the exam on show is under way.
    bool Running() const;
    // Shows an exam; showing the one on show again only clears the chosen answers.
    void Show(WExam *exam);
    // Seconds since the epoch, for the stored retake times.
    void Clock(std::function<qint64()> seconds) { now = std::move(seconds); }

    Page *Current() const { return page; }
    QLabel *Timer() const { return timer; }

    // "%1 دقیقه" up to an hour, then rounded hours up to a day, then rounded days.
    static QString WaitText(int minutes);
    // Days "d/", hours, minutes and seconds without padding, the larger parts only when reached.
    static QString Countdown(int seconds);
    // hh:mm:ss.
    static QString Duration(int seconds);

signals:
    // An attempt of the exam on show has ended.
    void Ended();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Page *Build(WExam *exam);
    // Sets the page's texts in the interface language, from what it shows.
    void Texts(Page *p);
    void Attempt(Page *p);
    void Begin(Page *p);
    void Tick(Page *p);
    void End(Page *p);
    void Retake(Page *p, int seconds);
    void RetakeTick(Page *p);
    void Remember(const QByteArray &examId, qint64 seconds);

    QDir data;
    QLabel *timer;
    QPointer<Page> page;
    std::function<qint64()> now;
};
