#include "settings/SSettings.h"

#include "app/Configs.h"

SSettings::SSettings(QWidget *parent) : QWidget(parent)
{
    hide();
    if (!CONFS)
        CONFS = new Configs; // lives for the whole process
}
