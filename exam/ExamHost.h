#pragma once
#include <QByteArray>
#include <functional>

class QWidget;
class WExam;

// What an exam asks of the window that shows it: the course server's clearance for an
// attempt and the report of its outcome, both sent by the session controller.
class ExamHost
{
public:
    // done(error, wait seconds).
    virtual void ExamCheck(const QByteArray &examId, const std::function<void(int, int)> &done) = 0;
    // Reports an attempt's outcome and, for a pass, records it in the learner record.
    virtual void ExamMark(WExam *exam, QByteArray &outcome) = 0;

protected:
    ~ExamHost() = default;
};

// The host an exam view is shown in; null while it stands outside one (tests).
ExamHost *ExamHostOf(const QWidget *widget);
