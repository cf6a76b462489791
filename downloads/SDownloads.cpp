#include "downloads/SDownloads.h"

#include "downloads/SDownloader.h"
#include "downloads/WDownload.h"
#include "player/ErrorCodes.h"
#include "player/MediaFiles.h"
#include "store/Courses.h"
#include "store/Downloads.h"
#include "ui/BButton.h"
#include "ui/LElide.h"
#include "ui/Language.h"

#include <BuildConfig.h>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDevice>
#include <QLabel>
#include <algorithm>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

std::function<QDateTime()> SDownloads::Now = [] { return QDateTime::currentDateTime(); };

namespace {
QLabel *Message(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(15, 15, 15, 15);
    label->setStyleSheet(QStringLiteral("background: #402; border-top: 1px solid #102;"));
    return label;
}
}

SDownloads::SDownloads()
{
    reset = new BButton(QStringLiteral("refresh"), QString(), 18, 30);
    reset->hide();
    connect(reset, &QPushButton::clicked, this, &SDownloads::Reset);
    pause = new BButton(QStringLiteral("pause"), QString(), 18, 30);
    pause->hide(); // until a window is set
    connect(pause, &QPushButton::clicked, this, [this] { Pause(!paused, QByteArray()); });
    help = new BButton(QStringLiteral("help"), QString(), 18, 30);
    connect(help, &QPushButton::clicked, this, [] {
        QDesktopServices::openUrl(QUrl(QLatin1String(Build::HelpSite) + QLatin1String("player/help/downloads")));
    });
    titleRow->addWidget(reset);
    titleRow->addWidget(pause);
    titleRow->addWidget(help);

    off = Message(QString());
    empty = Message(QString());
    Language::Texts(this, [this] {
        title->SetText(tr("Download List"));
        reset->setToolTip(tr("Reset Errors"));
        pause->setToolTip(tr("Pause/Download"));
        help->setToolTip(tr("Downloads Help"));
        off->setText(tr("Downloads Off."));
        empty->setText(tr("Downloads Empty."));
    });
    root->insertWidget(1, off);
    root->insertWidget(2, empty);

    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(15, 15, 15, 15);
    body->setSpacing(0);
    list = new QVBoxLayout;
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(15);
    body->addLayout(list);
    body->addStretch();

    for (const Store::Downloads::Row &queued : Store::Downloads::All()) {
        auto *row = new WDownload(this, queued.id, queued.lid, queued.cid, queued.mid, queued.low, queued.size,
                                  queued.name);
        rows.append(row);
        list->addWidget(row);
    }
    empty->setVisible(rows.isEmpty());

    worker = std::make_unique<SDownloader>(this);

    timer = new QTimer(this);
    timer->setSingleShot(true);
    // The window's edges are whole hours: a second of slack costs nothing and sleeps less.
    timer->setTimerType(Qt::VeryCoarseTimer);
    connect(timer, &QTimer::timeout, this, &SDownloads::Schedule);
    // A row skipped while its item played may download now.
    connect(MediaFiles::Instance(), &MediaFiles::Released, this, [this](const QString &, int holder) {
        if (holder == MediaFiles::Playback)
            Next();
    });
}

SDownloads::~SDownloads()
{
    worker->Stop(false);
    worker.reset();
}

void SDownloads::Set(int start, int end)
{
    off->setVisible(start == -1);
    pause->setVisible(start != -1);
    from = start;
    till = end;
    inWindow = false;
    timer->stop();
    if (start != -1)
        Schedule();
    else
        worker->Stop(false);
}

void SDownloads::Schedule()
{
    if (from < 0 || from > 23)
        return; // switched off: there is no window to look at
    const QDateTime now = Now();
    const QDate today = now.date();
    const QDateTime start(today, QTime(from, 0));
    const QDateTime end = till >= 24 ? QDateTime(today.addDays(1), QTime(0, 0)) : QDateTime(today, QTime(till, 0));
    const qint64 toStart = now.msecsTo(start);
    const qint64 toEnd = now.msecsTo(end);
    inWindow = toEnd > 0 && toStart < 0;

    qint64 wait;
    if (inWindow)
        wait = toEnd;
    else if (toStart >= 0)
        wait = toStart;
    else
        wait = now.msecsTo(QDateTime(today.addDays(1), QTime(from, 0)));
    // One second past the edge, so that the next look finds it behind.
    timer->start(int(wait + 1000));

    Pause(paused, QByteArray());
}

void SDownloads::Pause(bool hold, const QByteArray &mid)
{
    paused = hold;
    if (paused || !inWindow) {
        const bool wait = current && !mid.isEmpty() && current->mid == mid;
        worker->Stop(false);
        if (wait) {
            // The worker answers a stop within 100 ms or as soon as its aborted request ends;
            // the bound only keeps a wedged network stack from freezing the window.
            QElapsedTimer waited;
            waited.start();
            while (worker->Busy() && waited.elapsed() < 10000)
                QThread::msleep(10);
        }
    } else {
        Next();
    }
    Icon();
}

void SDownloads::Icon()
{
    // The "on" icons are drawn in the header's own teal; a white disc keeps them visible.
    pause->setStyleSheet(inWindow ? QStringLiteral("QPushButton {background: #FFF; border-radius: 15px;}") : QString());
    if (inWindow)
        pause->SetIcon(paused ? QStringLiteral("play_on") : QStringLiteral("pause_on"));
    else
        pause->SetIcon(paused ? QStringLiteral("play") : QStringLiteral("pause"));
}

void SDownloads::Next()
{
    if (paused || !inWindow || worker->Busy() || rows.isEmpty())
        return;
    for (WDownload *row : std::as_const(rows)) {
        if (row->error >= 1)
            continue;
        current = row;

        QString folder;
        QString key;
        Store::Courses::Folder(row->lid, row->cid, &folder, &key);
        // A course that is gone, or has no folder of its own, has nowhere to put the file.
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
            row->Error(JobCode::FileOpen, int(QFileDevice::OpenError));
            reset->show();
            continue;
        }

        const QString file = QString::fromLatin1(row->mid.toHex()) + (row->low == 1 ? QStringLiteral("L") : QString())
                             + QStringLiteral(".dorv");
        // The item plays and its session fetches the file itself; the row waits for its end.
        if (MediaFiles::HeldBy(QDir(folder).filePath(file)) == MediaFiles::Playback) {
            current = nullptr;
            continue;
        }
        const QString address = QString::fromLatin1(Build::ContentDomain) + QString::fromLatin1(row->lid.toHex())
                                + QLatin1Char('/') + key + QLatin1Char('/') + QString::fromLatin1(row->cid.toHex())
                                + QLatin1Char('/') + file;
        worker->Start(QDir(folder).filePath(file), address, row->size);
        row->Pause(false);
        return;
    }
}

void SDownloads::Add(const QByteArray &lid, const QByteArray &cid, const QByteArray &mid, int low, qint64 size,
                     const QString &name)
{
    qint64 id = 0;
    // The unique index refuses a variant that is queued already.
    if (!Store::Downloads::Add(lid, cid, mid, low, size, name, &id))
        return;
    auto *row = new WDownload(this, id, lid, cid, mid, low, size, name);
    rows.append(row);
    list->addWidget(row);
    empty->hide();
    Next();
}

void SDownloads::Delete(WDownload *row)
{
    if (!rows.contains(row))
        return;
    Store::Downloads::Remove(row->id);
    row->hide();
    rows.removeOne(row);
    list->removeWidget(row);
    row->deleteLater(); // its own button may have called this
    if (rows.isEmpty())
        empty->show();
    // Nothing left to reset once the last failed row is gone.
    if (std::none_of(rows.cbegin(), rows.cend(), [](const WDownload *r) { return r->error >= 1; }))
        reset->hide();
    if (row == current) {
        current = nullptr;
        // Its final report comes back through Update and moves the queue on.
        if (worker->Busy())
            return worker->Stop(false);
    }
    Next();
}

void SDownloads::Reset()
{
    for (WDownload *row : std::as_const(rows))
        row->Clear();
    reset->hide();
    Next();
}

void SDownloads::Update(double progress, int code, int sub)
{
    WDownload *row = current;
    if (row && progress < 1)
        row->Update(progress, code, sub);
    if (progress >= 1) {
        if (row) {
            const QByteArray lid = row->lid, cid = row->cid, mid = row->mid;
            Delete(row);
            emit Whole(lid, cid, mid);
        } else {
            Next();
        }
    } else if (code != JobCode::None) {
        Next();
    }
    if (code > 0)
        reset->show();
}
