#include "app/WDialog.h"
#include "app/Win.h"
#include "course/CoursePackage.h"
#include "course/WSide.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {
void Tell(QWidget *parent, const QString &message)
{
    (new WDialog(parent))->Button(QCoreApplication::translate("WDialog", "Close"))->Message(message.toHtmlEscaped());
}
}

bool Win::AddCourse(const QString &folder)
{
    const QDir dir(folder);
    CoursePackage package;
    const CoursePackage::Problem problem = folder.isEmpty() ? CoursePackage::NoFile : CoursePackage::Read(dir, &package);
    if (problem != CoursePackage::None) {
        Tell(this, CoursePackage::Message(problem));
        return false;
    }
    QSqlQuery exists;
    exists.prepare(QStringLiteral("SELECT 1 FROM courses WHERE lid = ? AND cid = ?"));
    exists.addBindValue(package.lid);
    exists.addBindValue(package.cid);
    if (exists.exec() && exists.next()) {
        const QString path = dir.absolutePath();
        (new WDialog(this))
            ->Button(QCoreApplication::translate("CoursePackage", "Cancel"))
            ->Button(tr("Replace Course"), [this, package, path] { StoreCourse(package, path); })
            ->Message(tr("Course Exists."));
        return false;
    }
    return StoreCourse(package, dir.absolutePath());
}

bool Win::StoreCourse(const CoursePackage &package, const QString &path)
{
    // Both rows or neither: a course is never half added.
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    QSqlQuery course;
    course.prepare(QStringLiteral("REPLACE INTO courses (lid, cid, data, info, path, sync, last) VALUES (?, ?, ?, ?, ?, 0, ?)"));
    course.addBindValue(package.lid);
    course.addBindValue(package.cid);
    course.addBindValue(QJsonDocument(package.data).toJson(QJsonDocument::Compact));
    course.addBindValue(QString::fromUtf8(QJsonDocument(package.info).toJson(QJsonDocument::Compact)));
    course.addBindValue(path);
    course.addBindValue(QDateTime::currentMSecsSinceEpoch());
    QSqlQuery extras;
    extras.prepare(QStringLiteral("REPLACE INTO course_extras (lid, cid, token, stamp, ckey, learner, dltoken) "
                                  "VALUES (?, ?, ?, NULL, ?, ?, ?)"));
    extras.addBindValue(package.lid);
    extras.addBindValue(package.cid);
    extras.addBindValue(package.token);
    extras.addBindValue(package.key);
    extras.addBindValue(QJsonDocument(package.learner).toJson(QJsonDocument::Compact));
    extras.addBindValue(package.dltoken);
    if (!course.exec() || !extras.exec() || !db.commit()) {
        db.rollback();
        Tell(this, tr("Course Add Failed."));
        return false;
    }
    side->Home();
    return true;
}
