/*
 * A row widget for one queued file, owned by the download pane. The constructor lays out a delete
 * button, the elided name and a percent label. The spinner and error icon are added to the end of
 * that row the first time they are needed. The pane feeds each worker report to Update. Update
 * shows the percentage and passes any non-zero code to Error, which stops the spinner and, for a
 * positive code, shows the icon with its tooltip. Clear lets the pane pick the row again.
 */
#include "downloads/WDownload.h"

#include "downloads/SDownloads.h"
#include "player/ErrorCodes.h"
#include "ui/BButton.h"
#include "ui/LElide.h"
#include "ui/Language.h"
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

    remove = new BButton(QStringLiteral("close"), QString(), 10, 14);
    // Reruns on each language switch; the icon's tooltip is rebuilt only while a positive failure
    // is recorded, because its words come from tr.
    Language::Texts(this, [this] {
        remove->setToolTip(tr("Delete"));
        if (icon && error > 0)
            icon->setToolTip(Tip(error, errorSub));
    });
    box->addWidget(remove);
    // The pane's Delete removes this row with deleteLater, so the row is still alive when this
    // slot returns.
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
    // Truncates rather than rounds, so 0.999 reads "99%" and the row never claims 100 before it is
    // done.
    percent->setText(QString::number(qint64(std::trunc(progress * 100))) + QLatin1Char('%'));
    if (code != JobCode::None)
        Error(code, sub);
}

void WDownload::Error(int code, int sub)
{
    // Pause(true) also hides any older icon, so an interruption (code -1) leaves the row with
    // neither icon nor turning spinner.
    Pause(true);
    error = code;
    errorSub = sub;
    if (code <= 0)
        return;
    // One icon per row, reused for later failures.
    if (!icon) {
        icon = new QLabel;
        icon->setPixmap(QIcon(QStringLiteral(":/img/error.svg")).pixmap(16, 16));
        icon->setContentsMargins(0, 0, 0, 2);
        box->addWidget(icon);
    }
    icon->setToolTip(Tip(code, sub));
    icon->show();
}

QString WDownload::Tip(int code, int sub)
{
    switch (code) {
    case JobCode::FileSpace: return tr("File Space.");
    case JobCode::FileOpen: return tr("File Open %1.").arg(sub);
    case JobCode::FileWrite: return tr("File Write %1.").arg(sub);
    case JobCode::HostExpired: return tr("DL Expired.");
    case JobCode::HostLimited: return tr("DL Limited.");
    // An unknown code leaves the tooltip empty.
    default: return QString(); // a bare status of the content host has no words of its own
    }
}

void WDownload::Pause(bool paused)
{
    if (icon)
        icon->hide();
    // The spinner is added after the percent label, or after the icon if the icon was created
    // first.
    if (!spinner) {
        QColor arc(QStringLiteral("#FFF"));
        spinner = new WLoad(nullptr, 14, 3, 0, &arc, nullptr);
        box->addWidget(spinner);
    }
    spinner->Show(paused ? 1 : 0);
}

void WDownload::Clear()
{
    // errorSub is kept; with error at 0 the pane's Next treats the row as eligible again.
    error = JobCode::None;
    if (icon)
        icon->hide();
}
