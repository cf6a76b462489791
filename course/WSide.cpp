/*
 * Lays out the side bar as one margin-free column; Init then adds the settings pane to it.
 */
#include "course/WSide.h"

#include "app/Win.h"
#include "settings/SSettings.h"

#include <QVBoxLayout>

WSide::WSide(Win *window) : QFrame(window), win(window)
{
    box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
}

void WSide::Init()
{
    settings = new SSettings(this);
    box->addWidget(settings);
}
