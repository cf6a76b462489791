#pragma once
#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// A course as it is handed to a learner: a folder with "course.json" beside the course's
// media files and its "data" pictures. "course.json" holds the course key ("lid", "cid" in
// hexadecimal), the access "token", the content "key", the download-page "dltoken", and the
// course document ("info"), item list ("data") and learner record ("learner").
struct CoursePackage
{
    QByteArray lid, cid;
    QByteArray token;
    QString key;
    QString dltoken;
    QJsonObject info;
    QJsonArray data;
    QJsonObject learner;

    // What is wrong with a package; the key of a message in the "CoursePackage" context.
    enum Problem { None, NoFile, NotJson, BadKey, BadField, TooLarge };

    // Reads and checks the package in `folder`; every field is checked before anything is used.
    static Problem Read(const QDir &folder, CoursePackage *package);
    // The same checks on the bytes of a "course.json" (as read from a package file).
    static Problem Parse(const QByteArray &bytes, CoursePackage *package);
    // Larger than any real course's "course.json"; a bigger one is not read at all.
    static constexpr qint64 MaxSize = 64 * 1024 * 1024;
    static QString Message(Problem problem);
};
