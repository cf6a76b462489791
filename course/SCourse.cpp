#include "course/SCourse.h"

#include "course/CourseHost.h"
#include "notes/Notes.h"

#include "ui/LElide.h"
#include "course/Progress.h"
#include "course/WExam.h"
#include "ui/WLoad.h"
#include "course/WMedia.h"
#include "course/WSegment.h"
#include "course/WText.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QSet>
#include <QVBoxLayout>

SCourse::SCourse(SDownloads *)
{
}

void SCourse::Course(const QDir &storage, const QJsonObject &document, const QJsonArray &items,
                     const QJsonObject &learner)
{
    title->SetText(document.value(QLatin1String("name")).toString());

    // A filter typed for the previous course means nothing for this one.
    CloseSearch();
    timer->stop();
    spinner->Hide();
    scroll->show();

    // Built outside the scroll area, which lays the rows out once when it takes them.
    tops.clear();
    contents.clear();
    QWidget *fresh = new QWidget;
    auto *list = new QVBoxLayout(fresh);
    list->setSpacing(0);
    list->setContentsMargins(0, 0, 0, 10);

    QSet<QString> passed;
    for (const QJsonValue &exam : learner.value(QLatin1String("exams")).toArray())
        if (exam.isString())
            passed.insert(exam.toString());

    WSegment *segment = nullptr;
    WExam *prerequisite = nullptr;
    int number = 0;
    for (const QJsonValue &element : items) {
        const QJsonObject item = element.toObject();
        const QString type = item.value(QLatin1String("type")).toString();
        if (item.value(QLatin1String("stat")).toInt() == 0)
            continue;
        const bool media = type == QLatin1String("vid") || type == QLatin1String("aud");
        if (media && item.value(QLatin1String("cdn")).toArray().isEmpty())
            continue;
        if (type == QLatin1String("seg")) {
            segment = new WSegment(item);
            list->addWidget(segment);
            tops.append(segment);
            continue;
        }

        ++number; // used even when no row is built for an unknown type
        WContent *row = nullptr;
        if (media) {
            row = new WMedia(number, item, segment, prerequisite, storage);
        } else if (type == QLatin1String("txt") || type == QLatin1String("dls")) {
            row = new WText(number, item, segment, prerequisite, storage);
        } else if (type == QLatin1String("exm")) {
            auto *exam = new WExam(number, item, segment, prerequisite,
                                   passed.contains(item.value(QLatin1String("_id")).toString()));
            if (exam->preq)
                prerequisite = exam;
            row = exam;
        }
        if (!row)
            continue;
        contents.append(row);
        if (segment) {
            segment->Add(row);
        } else {
            row->Build();
            list->addWidget(row);
            tops.append(row);
        }
    }
    list->addStretch();

    // The whole course's coverage in one go: no row asks the database for its own.
    QList<QByteArray> ids;
    ids.reserve(contents.size());
    for (const WContent *row : std::as_const(contents))
        ids.append(row->id);
    const QHash<QByteArray, QByteArray> covered = Progress::LoadMany(ids);
    for (WContent *row : std::as_const(contents)) {
        row->covered = covered.value(row->id);
        row->ShowProgress();
    }
    for (WSearch *top : std::as_const(tops))
        if (auto *part = qobject_cast<WSegment *>(top))
            part->Progressed();

    Renew(fresh);
    show();
}

void SCourse::Search(const QString &query)
{
    // Notes change while the course is open: they are read for every search.
    if (const CourseHost *host = HostOf(this)) {
        const QHash<QByteArray, QString> texts = Notes::Texts(host->CourseLid(), host->CourseCid());
        for (WContent *row : std::as_const(contents))
            row->notes = texts.value(row->id);
    }
    for (WSearch *top : std::as_const(tops))
        top->Search(query);
}
