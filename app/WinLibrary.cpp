#include "app/WSide.h"
#include "app/Win.h"
#include "library/CoursePackage.h"
#include "library/Library.h"
#include "library/PackageImport.h"
#include "library/WUnpack.h"
#include "store/Courses.h"
#include "ui/WDialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

namespace {
void Tell(QWidget *parent, const QString &message, const QString &detail = QString())
{
    // The detail (a file name, a figure) on a line of its own, left to right.
    (new WDialog(parent))
        ->Button(QCoreApplication::translate("WDialog", "Close"))
        ->Message(message.toHtmlEscaped() +
                  (detail.isEmpty() ? QString()
                                    : QStringLiteral("<br><span dir='ltr'>") + detail.toHtmlEscaped() +
                                          QStringLiteral("</span>")));
}
}

bool Win::CoursesKept()
{
    if (!SessionOnly(QStringLiteral("course_extras")))
        return true;
    Tell(this, tr("Other Version Courses."));
    return false;
}

bool Win::AddCourse(const QString &chosen)
{
    // Asked first: nothing is read or unpacked for a course that could not be kept.
    if (!CoursesKept())
        return false;
    // A package file, or a package folder chosen directly or through its "course.json".
    const QFileInfo picked(chosen);
    if (picked.isFile() && picked.fileName() != QLatin1String("course.json"))
        return AddPackage(chosen);
    const QString folder = picked.isFile() ? picked.absolutePath() : chosen;
    const QDir dir(folder);
    CoursePackage package;
    const CoursePackage::Problem problem = folder.isEmpty() ? CoursePackage::NoFile : CoursePackage::Read(dir, &package);
    if (problem != CoursePackage::None) {
        Tell(this, CoursePackage::Message(problem));
        return false;
    }
    if (Store::Courses::Exists(package.lid, package.cid)) {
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
    // The access token, content key and learner record have no place in the course row.
    if (!CoursesKept())
        return false;
    // Both rows or neither: a course is never half added.
    Store::Courses::Added course;
    course.lid = package.lid;
    course.cid = package.cid;
    course.data = QJsonDocument(package.data).toJson(QJsonDocument::Compact);
    course.info = QString::fromUtf8(QJsonDocument(package.info).toJson(QJsonDocument::Compact));
    course.path = path;
    course.last = QDateTime::currentMSecsSinceEpoch();
    course.token = package.token;
    course.ckey = package.key;
    course.learner = QJsonDocument(package.learner).toJson(QJsonDocument::Compact);
    course.dltoken = package.dltoken;
    if (!Store::Courses::Add(course)) {
        Tell(this, tr("Course Add Failed."));
        return false;
    }
    side->Home();
    return true;
}

bool Win::AddPackage(const QString &file)
{
    // One at a time, as both could be unpacking the same course: a package that comes while
    // another is unpacked, or its question is open (a later start hands one over), follows it.
    if (findChild<PackageImport *>()) {
        packagesWaiting.append(file);
        return true;
    }
    Library::Sweep();
    auto *import = new PackageImport(file, this);
    connect(import, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (!packagesWaiting.isEmpty() && !findChild<PackageImport *>())
                AddPackage(packagesWaiting.takeFirst());
        });
    });
    auto *view = new WUnpack(this);
    connect(import, &PackageImport::Progress, view, &WUnpack::Progress);
    connect(view, &WUnpack::Cancelled, import, &PackageImport::Cancel, Qt::DirectConnection);
    connect(import, &PackageImport::Unpacked, this, [this, import, view](int result) {
        view->done(0);
        view->deleteLater();
        import->wait();
        const auto problem = PackageImport::Problem(result);
        if (problem != PackageImport::None) {
            const QString message = problem == PackageImport::NoCourse
                                        ? CoursePackage::Message(import->PackageProblem())
                                        : PackageImport::Message(problem);
            Tell(this, message, import->Detail());
            import->deleteLater();
            return;
        }
        const CoursePackage package = import->Package();
        const auto install = [this, import = QPointer<PackageImport>(import), package] {
            if (!import)
                return;
            QString backup;
            const QString target = import->Target();
            if (!Library::Install(import->Folder(), target, import->Kept(), &backup)) {
                Tell(this, PackageImport::Message(PackageImport::WriteFailed), target);
            } else if (StoreCourse(package, target)) {
                Library::Commit(backup);
            } else {
                Library::Restore(target, backup);
            }
            if (import) // the list's rebuild may have let the question's deleteLater run
                import->deleteLater(); // drops the unpacked folder unless it was installed
        };
        if (Store::Courses::Exists(package.lid, package.cid)) {
            auto *ask = new WDialog(this);
            // However the question closes, an unpacked course not installed is dropped.
            connect(ask, &QDialog::finished, import, &QObject::deleteLater);
            ask->Button(QCoreApplication::translate("CoursePackage", "Cancel"))
                ->Button(tr("Replace Course"), install)
                ->Message(tr("Course Exists."));
            return;
        }
        install();
    });
    view->open();
    // Started from the event loop, so that whoever asked can listen to it first.
    QTimer::singleShot(0, import, [import] { import->start(); });
    return true;
}
