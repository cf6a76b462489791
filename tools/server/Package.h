#pragma once
#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// A course package as the sample generator writes it: course.json beside the media files
// ("<id>.dorv", "<id>L.dorv") and the pictures in "data".
struct Package
{
    QDir folder;
    QByteArray lid;   // bytes, as the player sends them
    QByteArray cid;
    QByteArray token; // the access token as sent: the UTF-8 bytes of "token"
    QString key;      // content key, one segment of the download path
    QJsonObject info;
    QJsonArray data;
    QJsonObject learner;
    qint64 modified = 0; // course.json's modification time, ms since 1970

    struct Exam
    {
        int questions = 0;
        int mark = 0; // percent
        int wait = 0; // minutes
    };
    QHash<QByteArray, Exam> exams; // by lower-case hex id

    // Empty on success, else what is wrong with the package.
    QString Load(const QString &path);
    // "<lid hex>/<key>/<cid hex>/": where the content hosts keep this course's files.
    QString DownloadPath() const;
    // Media files the item list names, with the sizes it gives them.
    QHash<QString, qint64> MediaSizes() const;
};
