#include "downloads/WDownload.h"

#include "downloads/SDownloads.h"
#include "player/ErrorCodes.h"
#include "ui/BButton.h"
#include "ui/LElide.h"
#include "ui/WLoad.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <cmath>

WDownload::WDownload(SDownloads *pane, qint64 row, const QByteArray &course, const QByteArray &key,
                     const QByteArray &media, int variant, qint64 bytes, const QString &title)
    : owner(pane), id(row), lid(course), cid(key), mid(media), low(variant), size(bytes)
{
    box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);

    remove = new BButton(QStringLiteral("close"), tr("Delete"), 10, 14);
    box->addWidget(remove);
    connect(remove, &QPushButton::clicked, this, [this] { owner->Delete(this); });

    name = new LElide(200);
    name->SetText(title);
    name->setToolTip(title);
    box->addWidget(name);
    box->addStretch();

    percent = new QLabel;
    box->addWidget(percent);
}

void WDownload::Update(double progress, int code, int sub)
{
    percent->setText(QString::number(qint64(std::trunc(progress * 100))) + QLatin1Char('%'));
    if (code != JobCode::None)
        Error(code, sub);
}

void WDownload::Error(int code, int sub)
{
    Pause(true);
    error = code;
    if (code <= 0)
        return;
    if (!icon) {
        icon = new QLabel;
        icon->setPixmap(QIcon(QStringLiteral(":/img/error.svg")).pixmap(16, 16));
        icon->setContentsMargins(0, 0, 0, 2);
        box->addWidget(icon);
    }
    QString tip;
    switch (code) {
    case JobCode::FileSpace: tip = tr("File Space."); break;
    case JobCode::FileOpen: tip = tr("File Open %1.").arg(sub); break;
    case JobCode::FileWrite: tip = tr("File Write %1.").arg(sub); break;
    case JobCode::HostExpired: tip = tr("DL Expired."); break;
    case JobCode::HostLimited: tip = tr("DL Limited."); break;
    default: break; // a bare status of the content host has no words of its own
    }
    icon->setToolTip(tip);
    icon->show();
}

void WDownload::Pause(bool paused)
{
    if (icon)
        icon->hide();
    if (!spinner) {
        QColor arc(QStringLiteral("#FFF"));
        spinner = new WLoad(nullptr, 14, 3, 0, &arc, nullptr);
        box->addWidget(spinner);
    }
    spinner->Show(paused ? 1 : 0);
}

void WDownload::Clear()
{
    error = JobCode::None;
    if (icon)
        icon->hide();
}
