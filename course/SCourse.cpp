#include "course/SCourse.h"

#include "course/CourseHost.h"
#include "notes/Notes.h"

#include "course/Progress.h"
#include "course/SearchText.h"
#include "course/WCaptionHit.h"
#include "course/WExam.h"
#include "course/WMedia.h"
#include "course/WSegment.h"
#include "course/WText.h"
#include "ui/LElide.h"
#include "ui/WLoad.h"
#include "ui/Language.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QSet>
#include <QVBoxLayout>

SCourse::SCourse(SDownloads *)
{
    // The caption lines a search found are listed again under a heading in the new language.
    Language::Switched(this, [this] {
        if (hits && hits->isVisible())
            ShowHits(edit->text().toLower());
    });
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
    lessons.clear();
    hitRows.clear();
    hitsMore = nullptr;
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
        if (media)
            lessons.insert(row->id, static_cast<WMedia *>(row));
        if (segment) {
            segment->Add(row);
        } else {
            row->Build();
            list->addWidget(row);
            tops.append(row);
        }
    }
    // Caption lines found by a search, below the rows.
    hits = new QWidget;
    hits->setObjectName(QStringLiteral("hits"));
    auto *found = new QVBoxLayout(hits);
    found->setSpacing(0);
    found->setContentsMargins(0, 10, 0, 0);
    hits->hide();
    list->addWidget(hits);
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
    // Notes change while the course is open: they are read for every search, folded as the
    // query is (WContent::Search).
    if (const CourseHost *host = HostOf(this)) {
        const QHash<QByteArray, QString> texts = Notes::Texts(host->CourseLid(), host->CourseCid());
        for (WContent *row : std::as_const(contents))
            row->notes = SearchFold(texts.value(row->id));
    }
    for (WSearch *top : std::as_const(tops))
        top->Search(query);
    ShowHits(query);
}

void SCourse::ShowHits(const QString &query)
{
    if (!hits)
        return;
    // Taken out and deleted later: a key press on one of them may still be on the stack.
    for (QObject *old : hits->children())
        if (old->isWidgetType()) {
            static_cast<QWidget *>(old)->hide();
            old->deleteLater();
        }
    hitRows.clear();
    hitsMore = nullptr;
    CourseHost *host = HostOf(this);
    int total = 0;
    const QVector<CaptionHit> found = host && !query.isEmpty() ? host->FindCaptions(query, HitLimit, &total)
                                                                : QVector<CaptionHit>();
    hits->setVisible(!found.isEmpty());
    if (found.isEmpty())
        return;
    auto *list = static_cast<QVBoxLayout *>(hits->layout());
    auto *heading = new QLabel(tr("In the Captions"));
    heading->setObjectName(QStringLiteral("sect"));
    heading->setContentsMargins(15, 10, 15, 0);
    list->addWidget(heading);
    for (const CaptionHit &hit : found) {
        WMedia *media = lessons.value(hit.id);
        if (!media)
            continue;
        auto *row = new WCaptionHit(hit, media, query);
        hitRows.append(row);
        list->addWidget(row);
    }
    if (total > found.size()) {
        hitsMore = new QLabel(tr("%1 More Caption Lines").arg(total - found.size()));
        hitsMore->setObjectName(QStringLiteral("desc"));
        hitsMore->setContentsMargins(15, 6, 15, 6);
        hitsMore->setWordWrap(true);
        list->addWidget(hitsMore);
    }
}
