#include "overlays/Panel.h"

#include "ui/Language.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

QVBoxLayout *CentredPanel(QWidget *overlay)
{
    overlay->hide();
    Language::Follow(overlay);

    auto *outer = new QHBoxLayout(overlay);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Ignored: the panel takes what the overlay gives up to its maximum, so it stays centred.
    auto *panel = new QWidget(overlay);
    panel->setMaximumSize(350, 210);
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    outer->addWidget(panel);

    auto *box = new QVBoxLayout(panel);
    box->setSpacing(15);
    box->setContentsMargins(8, 8, 8, 8);
    box->addStretch(1);
    return box;
}
