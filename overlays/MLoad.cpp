#include "overlays/MLoad.h"

#include "overlays/Panel.h"
#include "ui/Language.h"
#include "ui/WLoad.h"

#include <BuildConfig.h>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

MLoad::MLoad(QWidget *parent) : QFrame(parent)
{
    QVBoxLayout *box = CentredPanel(this);
    QWidget *panel = box->parentWidget();

    QColor arc(QStringLiteral("#73ccd1"));
    load = new WLoad(panel, 80, 9, 14, &arc, nullptr);
    box->addWidget(load, 0, Qt::AlignHCenter);

    label = new QLabel(panel);
    label->setStyleSheet(QStringLiteral("font-size: 14px"));
    label->setAlignment(Qt::AlignCenter);
    // The message names a host; it must not be read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->hide();
    // The label spans the panel and centres its own lines: a wrapped label placed by alignment
    // gets its one-line width and loses its second line.
    box->addWidget(label);

    help = new QPushButton(panel);
    Language::Texts(help, [this] { help->setText(tr("Network Help")); });
    help->setCursor(Qt::PointingHandCursor);
    help->hide();
    connect(help, &QPushButton::clicked, this, &MLoad::Help);
    box->addWidget(help);
    box->addStretch(1);
}

void MLoad::Show(double progress, const QString &text)
{
    if (progress >= 1) {
        Hide();
        return;
    }
    hidden = false;
    load->Show(progress);
    label->setText(text);
    label->setVisible(!text.isEmpty());
    help->setVisible(!text.isEmpty());
    show();
}

void MLoad::Hide()
{
    if (hidden)
        return;
    hidden = true;
    load->Hide();
    hide();
}

void MLoad::Help()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(Build::HelpSite) + QLatin1String("player/")));
}
