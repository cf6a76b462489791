#include "settings/SSettings.h"

#include "app/Configs.h"

#include "course/LElide.h"

SSettings::SSettings(SDownloads *downloads) : downloads(downloads)
{
    if (!CONFS)
        CONFS = new Configs; // lives for the whole process
    title->SetText(tr("Settings"));
}
