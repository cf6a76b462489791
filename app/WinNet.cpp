#include "app/WSide.h"
#include "app/Win.h"
#include "player/ErrorCodes.h"
#include "store/Uploads.h"
#include "view/WMain.h"

#include <BuildConfig.h>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QUrl>
#include <QVariant>

using namespace CourseServer;

namespace {
// Where a fetched picture really lands, following links as the write itself would, or empty
// when that leaves the course's own "data" folder: a link inside the folder must not turn a
// picture into a write elsewhere. The folder that would hold the file must exist already.
QString PictureTarget(const QDir &storage, const QString &file)
{
    const QString root = QFileInfo(storage.absolutePath()).canonicalFilePath();
    if (root.isEmpty())
        return QString();
    QFileInfo target(file);
    for (int depth = 0; target.isSymLink(); ++depth) {
        if (depth == 32)
            return QString(); // a loop of links
        target.setFile(target.symLinkTarget());
    }
    const QString folder = target.absoluteDir().canonicalPath();
    const QString data = root + QStringLiteral("/data");
    if (folder.isEmpty() || (folder != data && !folder.startsWith(data + QLatin1Char('/'))))
        return QString();
    return folder + QLatin1Char('/') + target.fileName();
}
}

void Win::Upload(int code, QByteArray body, bool storeOnly)
{
    qint64 row = code;
    if (code < 0) {
        body = OutboxBody(code, token, lid, cid, body);
        if (body.isEmpty())
            return;
        // A failed insert still posts the request; only a later resend is lost.
        row = Store::Uploads::Add(body);
        if (storeOnly)
            return;
    }
    QNetworkReply *reply = network->post(PostRequest(), body);
    connect(reply, &QNetworkReply::finished, this, [reply, row] {
        // Only a real answer counts as delivered: a redirect is an endpoint gone wrong, and
        // dropping the row then would lose the learner's report.
        const int status = Status(reply);
        if (Failed(reply) || status < 200 || status >= 300 || row < 0)
            return; // the row waits for the next start
        Store::Uploads::Remove(row);
    });
}

void Win::Uploads()
{
    const QList<QPair<int, QByteArray>> rows = Store::Uploads::All();
    for (const auto &row : rows)
        Upload(row.first, row.second, false);
}

void Win::CheckUpdate()
{
    QNetworkReply *reply = network->get(GetRequest(UpdateAddress()));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        switch (ReadUpdate(reply)) {
        case Update::Required:
            main->Error(ErrorCode::UpdateRequired, 0, QString());
            side->hide();
            break;
        case Update::Newer:
            main->Error(ErrorCode::UpdateAvailable, 0, QString());
            break;
        case Update::None:
            break;
        }
    });
}

void Win::Support()
{
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(Build::SupportSite) + QString::fromLatin1(lid.toHex()) +
                                   QLatin1Char('/') + QString::fromLatin1(cid.toHex())));
}

void Win::Images(const QJsonArray &items)
{
    Images(items, opening);
}

void Win::Images(const QJsonArray &items, quint64 of)
{
    for (const QJsonValue &value : items) {
        if (of != opening)
            return;
        const QJsonObject item = value.toObject();
        if (item.contains(QStringLiteral("items")))
            Images(item.value(QStringLiteral("items")).toArray(), of);
        if (item.contains(QStringLiteral("img")))
            Image(item.value(QStringLiteral("img")).toString(), [] {}, of);
        for (const QJsonValue &name : item.value(QStringLiteral("imgs")).toArray())
            Image(name.toString(), [] {}, of);
    }
}

void Win::Image(const QString &name, const std::function<void()> &done)
{
    Image(name, done, opening);
}

void Win::Image(const QString &name, const std::function<void()> &done, quint64 of)
{
    QCoreApplication::processEvents();
    // The events just run may have closed the course: the storage folder is another's now.
    if (of != opening)
        return;
    // Names come from the course document: one that leaves the "data" folder is never fetched.
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('/')) ||
        name.startsWith(QLatin1Char('\\')) || parts.contains(QStringLiteral("..")) || name.contains(QLatin1Char(':'))) {
        done();
        return;
    }
    const QString file = storage.absoluteFilePath(QStringLiteral("data/") + name);
    if (QFileInfo::exists(file)) {
        done();
        return;
    }
    QNetworkReply *reply = network->get(GetRequest(PictureAddress(name)));
    const QDir course = storage;
    connect(reply, &QNetworkReply::finished, this, [this, reply, file, course, done, of] {
        const int status = Status(reply);
        // Resolved when the picture is here, so a link made meanwhile counts too.
        const QString target = PictureTarget(course, file);
        if (!Failed(reply) && status >= 200 && status < 300 && !target.isEmpty()) {
            // Written whole or not at all, so a broken transfer never leaves half a picture.
            QSaveFile out(target);
            if (out.open(QIODevice::WriteOnly)) {
                out.write(reply->readAll());
                out.commit();
            }
        }
        // The picture belongs in its own course's folder whatever happened meanwhile, but
        // what was to follow it was for that opening only.
        if (of == opening)
            done();
    });
}
