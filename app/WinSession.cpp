#include "app/WSide.h"
#include "app/Win.h"
#include "course/Progress.h"
#include "course/SCourse.h"
#include "course/WExam.h"
#include "course/WMedia.h"
#include "captions/CaptionIndex.h"
#include "captions/CaptionSession.h"
#include "course/WText.h"
#include "platform/PreventSleep.h"
#include "player/Decoder.h"
#include "player/ErrorCodes.h"
#include "store/Configs.h"
#include "store/Courses.h"
#include "store/Metas.h"
#include "store/Transaction.h"
#include "store/Uploads.h"
#include "ui/WDialog.h"
#include "view/WFoot.h"
#include "view/WMain.h"
#include "view/WSlider.h"

#include <BuildConfig.h>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace CourseServer;

namespace {
// Seconds: a shorter passage would only stutter.
constexpr double MinPassage = 1;

QJsonObject Object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QJsonArray Array(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

QByteArray Compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray Compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<QPair<int, int>> UnitPairs(const QList<VView> &spans)
{
    QList<QPair<int, int>> out;
    for (const VView &span : spans)
        out.append({span.start, span.end});
    return out;
}

bool ForgetPending(const QByteArray &id)
{
    return Store::Metas::Remove(id, Progress::Pending);
}

// The item's unreported spans as a viewing record, for the next start should this run end first.
bool KeepPending(const QByteArray &id, const QByteArray &record)
{
    return Store::Metas::PutBuf(id, Progress::Pending, record);
}

// Drops the item's pending copy on its own; true only when it is seen to be gone.
bool PendingGone(const QByteArray &id)
{
    ForgetPending(id);
    return Store::Metas::Absent(id, Progress::Pending);
}
}

void Win::Home()
{
    side->Home();
}

void Win::Course(const QByteArray &courseLid, const QByteArray &courseCid)
{
    if (courseOpen)
        return;
    courseOpen = true;
    const quint64 of = ++opening;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    side->setEnabled(false);
    main->Loading(0, QString());
    QCoreApplication::processEvents();

    std::optional<Store::Courses::Opened> row;
    QSqlError error;
    if (!Store::Courses::Open(courseLid, courseCid, &row, &error)) {
        DbError(error); // the only way on is the reset it offers
        return;
    }
    if (!row) {
        CourseLoad(ErrorCode::CourseMissing, 0, tr("Course Missing."));
        return;
    }
    lid = courseLid;
    cid = courseCid;
    captions->Course(lid, cid);
    storedData = row->data;
    storedInfo = row->info;
    storage = QDir(row->path);
    const qint64 sync = row->sync;
    token = row->token;
    stamp = row->stamp;
    contentKey = row->ckey;
    learner = Object(row->learner);

    QNetworkReply *reply = network->post(PostRequest(), RefreshBody(token, lid, cid, sync, stamp));
    connect(reply, &QNetworkReply::finished, this, [this, reply, of] { Refreshed(reply, of); });
}

void Win::Refreshed(QNetworkReply *reply, quint64 of)
{
    const int status = Status(reply);
    if (status >= 300) {
        CourseLoad(status, 0, QString());
        return;
    }
    QJsonObject document = Object(storedInfo.toUtf8());
    QJsonArray items = Array(storedData);

    const QString path = QString::fromLatin1(Build::ContentDomain) + QString::fromLatin1(lid.toHex()) +
                         QLatin1Char('/') + contentKey + QLatin1Char('/') + QString::fromLatin1(cid.toHex()) +
                         QLatin1Char('/');
    // A row without a proper folder must not make "data" in whatever the working directory is.
    if (QDir::isAbsolutePath(storage.path()) && !storage.path().isEmpty())
        storage.mkpath(QStringLiteral("data"));

    if (reply->error() == QNetworkReply::NoError) {
        const RefreshReply answer = ParseRefresh(reply->readAll());
        // A reply that is no JSON object is treated like no reply: the stored course opens.
        if (answer.ok) {
            // A missing or short "sec" keeps the stamp we have, so the next refresh still echoes it.
            if (!answer.stamp.isEmpty())
                stamp = answer.stamp;
            if (answer.course) {
                document = answer.info;
                items = answer.data;
                Store::Courses::Refresh(lid, cid, QString::fromUtf8(Compact(document)), Compact(items), answer.sync);
            }
            // A pass whose report still waits in the outbox is news to the server, which must not
            // undo it; once the report was delivered, the server's record is the truth.
            QJsonArray passed = answer.learner.value(QStringLiteral("exams")).toArray();
            for (const QJsonValue &id : learner.value(QStringLiteral("exams")).toArray())
                if (id.isString() && !passed.contains(id) && MarkWaiting(id.toString()))
                    passed.append(id);
            learner = answer.learner;
            if (!passed.isEmpty())
                learner.insert(QStringLiteral("exams"), passed);
            Store::Courses::KeepStamp(lid, cid, stamp, Compact(learner));
        }
    }

    decoder->Open(storage, path);
    QCoreApplication::processEvents();
    side->Course(storage, document, items, learner);
    IndexCaptions();
    Summarise();
    // Once the side bar is enabled again the learner may close this course and open another
    // while the pictures below are fetched; what follows keeps to this course's own key.
    const QByteArray courseLid = lid, courseCid = cid;
    CourseLoad(ErrorCode::None, 0, QString());

    const QString cover = document.value(QStringLiteral("img")).toString();
    const QDir data(storage.absoluteFilePath(QStringLiteral("data")));
    Image(cover, [this, cover, data] { main->Open(cover, data); }, of);
    Images(items, of);

    Store::Courses::Opening(courseLid, courseCid, QDateTime::currentMSecsSinceEpoch());
}

bool Win::MarkWaiting(const QString &examHex) const
{
    const QByteArray examId = QByteArray::fromHex(examHex.toLatin1());
    if (examId.size() != 12)
        return false;
    // An exam mark in the outbox starts with its framing for this course, then the exam's id.
    const QByteArray prefix = ExamMarkBody(token, lid, cid, examId);
    if (prefix.isEmpty())
        return false;
    return Store::Uploads::Holds(prefix);
}

void Win::CourseLoad(int code, int sub, const QString &text)
{
    QCoreApplication::processEvents();
    if (code != ErrorCode::None) {
        main->Error(code, sub, text);
        courseOpen = false;
    }
    QApplication::restoreOverrideCursor();
    side->setEnabled(true);
    QCoreApplication::processEvents();
}

void Win::Close(int code, int sub, const QString &text)
{
    if (!courseOpen || (code == ErrorCode::None && ExamActive()))
        return;
    Stop(false);
    courseOpen = false;
    ++opening;
    captionIndex->Clear();
    exportWaiting.clear();
    if (code != ErrorCode::None)
        main->Error(code, sub, text);
    else
        main->Logo();
    side->Home();
}

void Win::Start(WContent *item)
{
    if (!item || item == current || decoder->pending > 1 || ExamActive())
        return;
    Stop(false);
    main->Loading(0, QString());

    exam = item->prerequisite;
    if (exam && !exam->passed) {
        main->Error(ErrorCode::ExamNotPassed, 0, QString());
        return;
    }
    current = item;
    item->Mark(true);
    switch (item->type) {
    case WContent::MEDIA:
        lastMedia = static_cast<WMedia *>(item);
        side->PauseDownloads(true, item->id);
        reportsOpen = false;
        decoder->Start(lastMedia);
        break;
    case WContent::TEXT:
        Progress::Read(item->id);
        item->covered = QByteArray(1, '\1');
        item->Progressed();
        Summarise();
        main->Text(static_cast<WText *>(item));
        break;
    case WContent::EXAM:
        exam = static_cast<WExam *>(item);
        main->Exam(exam);
        break;
    }
}

void Win::CloseSpan()
{
    if (lastPosition - spanStart > 5)
        spans.append(Span(spanStart, lastPosition));
}

void Win::Stop(bool final)
{
    if (passageFrom >= 0)
        Passage(-1, -1);
    main->Controls(true);
    playing = decoder->Play(0);
    main->foot->Play(playing);
    PreventSleep(playing);
    main->Stop();
    captions->Stopped();

    bool ended = false;
    if (current) {
        current->Mark(false);
        if (current->type == WContent::MEDIA) {
            CloseSpan();
            const int position = lastPosition;
            spanStart = lastPosition = 0;
            keptPosition = -1;
            reportsOpen = false;
            main->foot->Playing(0);
            // The report joins the outbox in the same commit that drops its pending copy, so
            // a crash at any moment leaves exactly one of the two.
            const bool batch = Store::Transaction::Begin();
            qint64 row = -1;
            QByteArray body;
            if (!spans.isEmpty()) {
                Progress::Add(current->id, current->duration, UnitPairs(spans));
                body = ViewingRecordBody(token, lid, cid, ViewingPayload(current->id, spans));
                row = Store::Uploads::Add(body);
            }
            const bool forgot = ForgetPending(current->id);
            Store::Metas::Remember(current->id, position);
            // Both or neither: a report in the outbox beside its pending copy goes twice.
            if (batch && ((row >= 0 && !forgot) || !Store::Transaction::Commit())) {
                Store::Transaction::Rollback();
                row = -1;
            }
            if (!spans.isEmpty()) {
                // Posted only once stored. One that could not be stored is posted all the same
                // once its pending copy is dropped; where the copy stays, or at exit, the copy
                // stands for the report with its latest spans, and the next start sends it.
                if (row >= 0) {
                    if (!final)
                        Upload(int(row), body, false);
                } else if (!final && PendingGone(current->id)) {
                    Upload(-1, ViewingPayload(current->id, spans), false);
                } else {
                    KeepPending(current->id, body);
                }
                spans.clear();
            }
            current->Progressed();
            Summarise();
            decoder->Stop(final);
            ended = final;
            side->PauseDownloads(false, QByteArray());
        }
    }
    // The decoder thread must end before the window goes, whatever was current.
    if (final && !ended)
        decoder->Stop(true);
    current = nullptr;
    exam = nullptr;
    // A session told to stop raises no more errors; those it raised until now are its own,
    // however late they arrive.
    ++stops;
}

void Win::Keep()
{
    if (!current || current->type != WContent::MEDIA)
        return;
    keptPosition = lastPosition;
    keptAt.restart();
    QList<VView> open = spans;
    if (lastPosition - spanStart > 5)
        open.append(Span(spanStart, lastPosition));
    // One commit for the three rows; a failed write is tried again at the next keep and
    // never stops playback.
    const bool batch = Store::Transaction::Begin();
    Store::Metas::Remember(current->id, lastPosition);
    if (open.isEmpty()) {
        ForgetPending(current->id);
    } else {
        Progress::Add(current->id, current->duration, UnitPairs(open));
        KeepPending(current->id, ViewingRecordBody(token, lid, cid, ViewingPayload(current->id, open)));
    }
    if (batch && !Store::Transaction::Commit())
        Store::Transaction::Rollback();
    current->Progressed();
    main->foot->seek->Watched(current->covered);
}

void Win::Summarise()
{
    if (!courseOpen)
        return;
    const QList<WContent *> &items = side->Contents()->Contents();
    int done = 0;
    for (const WContent *item : items)
        done += item->Finished() ? 1 : 0;
    Progress::Summary(lid, cid, done, items.size());
}

void Win::Recover()
{
    if (!Store::Transaction::Begin())
        return;
    // Only what is framed as this item's viewing record goes out; anything else is dropped
    // where the key is surely ours (below).
    const QByteArray frame = ViewingRecordBody({}, {}, {}, {});
    QList<QByteArray> ids, records;
    QList<QPair<QByteArray, QByteArray>> pending;
    bool ok = Store::Metas::Pending(&pending);
    for (const auto &row : std::as_const(pending)) {
        const QByteArray &id = row.first, &body = row.second;
        if (id.size() == 12 && body.startsWith(frame) && body.size() >= frame.size() + 16 && body.contains(id)) {
            ids.append(id);
            records.append(body);
        }
    }
    for (const QByteArray &body : std::as_const(records))
        ok = ok && Store::Uploads::Add(body) >= 0;
    // The key is ours in a library of this version, where a row that is no record is damage;
    // another version's library may keep rows of its own under it, so only ours go there.
    if (otherVersion)
        for (const QByteArray &id : std::as_const(ids))
            ok = ok && ForgetPending(id);
    else
        ok = ok && Store::Metas::RemovePending();
    if (ok)
        Store::Transaction::Commit();
    else
        Store::Transaction::Rollback();
}

void Win::Remove(WMedia *media)
{
    if (!media)
        return;
    // Only the item playing holds its file open; an exam attempt or a page on show stays.
    if (media == current)
        Stop(false);
    const QString hex = media->Hex();
    QFile::remove(media->storage.absoluteFilePath(hex + QStringLiteral(".dorv")));
    QFile::remove(media->storage.absoluteFilePath(hex + QStringLiteral("L.dorv")));
}

void Win::Download(const WMedia *media, int variant)
{
    if (!media || variant < 0 || variant > 1)
        return;
    side->AddDownload(lid, cid, media->id, variant, media->size[variant], media->title);
}

void Win::Jump(int seconds)
{
    decoder->Jump(seconds, Decoder::JTO);
}

void Win::JumpExact(double seconds)
{
    decoder->JumpExact(seconds);
}

// Both ends are moments already played, so the passage lies within the downloaded part and
// its jump back is never refused as a seek beyond it would be.
void Win::Repeat()
{
    if (!current || current->type != WContent::MEDIA || !reportsOpen)
        return;
    if (passageTo >= 0) {
        Passage(-1, -1);
        return;
    }
    if (passageFrom >= 0) {
        const double end = decoder->Clock();
        // An end before the start, or too near it to be worth repeating, starts the passage
        // again from here instead.
        if (end >= passageFrom + MinPassage) {
            Passage(passageFrom, end);
            return;
        }
    }
    const double start = decoder->Moment();
    if (start >= 0)
        Passage(start, -1);
}

void Win::Passage(double from, double to)
{
    passageFrom = from;
    passageTo = from >= 0 ? to : -1;
    decoder->Repeat(passageFrom, passageTo);
    main->foot->Passage(passageFrom, passageTo);
}

void Win::Gain(int position)
{
    // Stored at once: a crash must not take the learner's volume with it.
    CONFS->Gain(position);
    decoder->Gain(position / 100.0);
}

void Win::Rate(int position)
{
    CONFS->Rate(position);
    const double rate = (position + 5) / 10.0;
    decoder->Rate(rate);
    main->foot->rate->label->setText(QString::asprintf("%01.1fx", rate));
    if (position >= 6 && !CONFS->ratea) {
        (new WDialog(this))
            ->Button(tr("Understand"), [] { CONFS->RateAlert(true); })
            ->Message(tr("Rate Computation."));
    }
}

void Win::EngineError(quint64 of, int code, int sub, const QString &text)
{
    if (of == stops)
        Error(code, sub, text);
}

void Win::Error(int code, int sub, const QString &text)
{
    // A late report of a stopped session must not end an attempt under way; the player view
    // shows it once the attempt is over.
    if (exam && exam->running) {
        main->Error(code, sub, text);
        return;
    }
    Stop(false);
    side->show();
    main->Side(true);
    main->Error(code, sub, text);
}

void Win::Started(WMedia *media, int width, int height)
{
    if (current && media == current)
        reportsOpen = true;
    main->Started(media, width, height);
    if (current && media == current) {
        captions->Started(media);
        // A file that had all its bytes by the session's first report is never reported
        // whole: its streams are read now, unless they were at the opening.
        if (const QString file = media->WholeFile(); courseOpen && !file.isEmpty())
            captionIndex->Refresh(media->id, file);
    }
    NoteStarted(media);
    CueStarted(media);
}

void Win::Downloading(int seconds)
{
    main->foot->Downloading(seconds);
}

void Win::Playing(int position, bool jumped)
{
    // Reports queued by a stopped session would count as this item's.
    if (!reportsOpen && position != -1)
        return;
    if (position >= 0) {
        if (jumped) {
            CloseSpan();
            spanStart = position;
        }
        lastPosition = position;
        main->foot->Playing(position);
        // Every few seconds of the item, or of the clock when it moves slower than that.
        if (keptPosition < 0) {
            keptPosition = position; // where it resumed: nothing new to keep yet
            keptAt.restart();
        } else if (qAbs(position - keptPosition) >= Progress::Unit ||
                   (position != keptPosition && keptAt.elapsed() >= Progress::Unit * 1000)) {
            Keep();
        }
        return;
    }
    main->Controls(true);
    playing = decoder->Play(position == -1 ? 1 : 0);
    main->foot->Play(playing);
    PreventSleep(playing);
    side->show();
    main->Side(true);
}
