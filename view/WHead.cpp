/*
 * Builds the title bar: a flat application button that opens the publisher's site, followed by
 * window buttons whose clicks other code connects. State and Pin only switch which buttons and
 * icons show; they change no window state themselves.
 */
#include "view/WHead.h"

#include "ui/BButton.h"
#include "ui/Language.h"

#include <BuildConfig.h>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QUrl>

WHead::WHead(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("HEAD"));
    setFixedHeight(70);
    setStyleSheet(QStringLiteral("#HEAD {background: QLinearGradient(x1: 0, y1: 0, x2: 0, y2: 1, "
                                 "stop: 0 rgba(0, 0, 0, 0.8), stop: 1 rgba(0, 0, 0, 0));}"));
    auto *box = new QHBoxLayout(this);
    box->setSpacing(0);
    box->setContentsMargins(18, 15, 15, 23);

    app = new QPushButton(QCoreApplication::applicationName());
    app->setIcon(QIcon(QStringLiteral(":/skin/icon")));
    app->setIconSize(QSize(32, 32));
    app->setFlat(true);
    app->setFocusPolicy(Qt::NoFocus);
    app->setCursor(Qt::PointingHandCursor);
    app->setStyleSheet(QStringLiteral("color: #FFF; font-weight: bold; font-size: 16px; margin-right:5px;"));
    // The link comes from the build configuration and is read as UTF-8.
    connect(app, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromUtf8(Build::PublisherSite))); });
    box->addWidget(app);
    box->addStretch();

    // Each button is appended to the row as it is made, so the calls below set the left-to-right
    // order.
    const auto make = [box](const char *icon, const QString &tip) {
        auto *button = new BButton(QLatin1String(icon), tip, 16, 26, 26);
        box->addWidget(button);
        return button;
    };
    pin = make("pin", QString());
    min = make("min", QString());
    max = make("max", QString());
    norm = make("norm", QString());
    full = make("full", QString());
    close = make("close", QString());
    Language::Texts(this, [this] {
        pin->setToolTip(tr("Always on Top"));
        min->setToolTip(tr("Minimize"));
        max->setToolTip(tr("Maximize"));
        norm->setToolTip(tr("Normalize"));
        full->setToolTip(tr("Full Screen"));
        close->setToolTip(tr("Exit"));
    });
    // Hidden until State reports a maximised or full-screen window.
    norm->hide();
}

void WHead::State(bool maximised, bool fullScreen)
{
    // Example: maximised but not full screen shows norm and full and hides max.
    norm->setVisible(maximised || fullScreen);
    max->setVisible(!maximised);
    full->setVisible(!fullScreen);
}

void WHead::Pin(bool pinned)
{
    pin->setIcon(pinned ? pinOnIcon : pinIcon);
}
