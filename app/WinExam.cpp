/*
 * Exam actions for the window. ExamActive blocks other actions with a dialog while an attempt
 * runs. ExamCheck asks the course server about an exam and passes its error and wait figures to a
 * callback. ExamMark reports an outcome and, on a pass, adds the exam to the learner record kept
 * with the course.
 */
#include "app/Win.h"
#include "course/WExam.h"
#include "store/Courses.h"
#include "ui/WDialog.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace CourseServer;

bool Win::ExamActive()
{
    if (!exam || !exam->running)
        return false;
    (new WDialog(this))
        ->Button(QCoreApplication::translate("WDialog", "Close"))
        ->Message(tr("Exam Active."));
    return true;
}

void Win::ExamCheck(const QByteArray &examId, const std::function<void(int, int)> &done)
{
    QNetworkReply *reply = network->post(PostRequest(), ExamCheckBody(lid, examId));
    // The callback runs only when the reply finishes, so the caller gets the figures later, never
    // during this call.
    connect(reply, &QNetworkReply::finished, this, [reply, done] {
        const ExamCheckReply answer = ReadExamCheck(reply);
        done(answer.error, answer.wait);
    });
}

void Win::ExamMark(WExam *marked, QByteArray &outcome)
{
    // The outcome is queued in the outbox and posted whether or not the exam was passed.
    Upload(-2, outcome, false);
    if (!marked || !marked->passed)
        return;
    QJsonArray exams = learner.value(QStringLiteral("exams")).toArray();
    const QString hex = marked->Hex();
    // The id is added only once, so marking the same exam twice leaves the list unchanged.
    if (!exams.contains(hex))
        exams.append(hex);
    learner.insert(QStringLiteral("exams"), exams);
    // Kept with the course, so the pass holds when the course is next opened without network.
    Store::Courses::KeepLearner(lid, cid, QJsonDocument(learner).toJson(QJsonDocument::Compact));
    marked->Progressed();
    Summarise();
}
