#include "course/SCourse.h"

#include "course/WExam.h"
#include "course/WMedia.h"
#include "course/WSegment.h"
#include "course/WText.h"

#include <QLabel>
#include <QScrollArea>
#include <QScroller>
#include <QSet>
#include <QVBoxLayout>

SCourse::SCourse(SDownloads *, QWidget *parent) : QWidget(parent)
{
    hide();
    setLayoutDirection(Qt::RightToLeft);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    title = new QLabel;
    title->setContentsMargins(0, 0, 0, 0);
    root->addWidget(title);

    scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    content = new QWidget;
    scroll->setWidget(content);
    QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
    root->addWidget(scroll);
}

void SCourse::Course(const QDir &storage, const QJsonObject &document, const QJsonArray &items,
                     const QJsonObject &learner)
{
    title->setText(title->fontMetrics().elidedText(document.value(QLatin1String("name")).toString(),
                                                   Qt::ElideRight, 220));

    // Taken out first: the scroll area would delete it at once, possibly under a click that
    // is still being handled by one of its rows.
    QWidget *old = scroll->takeWidget();
    if (old) {
        old->hide();
        old->deleteLater();
    }
    tops.clear();
    contents.clear();
    content = new QWidget;
    auto *list = new QVBoxLayout(content);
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
            list->addWidget(row);
            tops.append(row);
        }
    }
    list->addStretch();

    scroll->setWidget(content);
    show();
}

void SCourse::Search(const QString &query)
{
    for (WSearch *top : qAsConst(tops))
        top->Search(query);
}
