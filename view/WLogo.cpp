/*
 * Builds a black start screen that centres the logo, the application name and the version
 * vertically between two stretches; it keeps no state.
 */
#include "view/WLogo.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

WLogo::WLogo(QWidget *parent) : QWidget(parent)
{
    // A plain QWidget paints its style-sheet background only when asked to.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background: #000"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addStretch();

    auto *logo = new QLabel;
    // The logo resource is drawn once, at construction, as a 110 by 110 pixmap.
    logo->setPixmap(QIcon(QStringLiteral(":/skin/logo")).pixmap(110, 110));
    logo->setAlignment(Qt::AlignCenter);
    box->addWidget(logo);
    box->addSpacing(10);

    auto *name = new QLabel(QCoreApplication::applicationName());
    name->setAlignment(Qt::AlignCenter);
    name->setFixedHeight(32);
    name->setStyleSheet(QStringLiteral("font-size: 32px; font-weight:bold; height: 5px"));
    box->addWidget(name);

    // The name and version come from the application object, so they must be set before this
    // screen is built.
    auto *version = new QLabel(QStringLiteral("Version ") + QCoreApplication::applicationVersion());
    version->setAlignment(Qt::AlignCenter);
    version->setStyleSheet(QStringLiteral("font-size: 15px"));
    box->addWidget(version);
    box->addStretch();
}
