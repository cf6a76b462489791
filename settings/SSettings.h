#pragma once
#include "course/WPane.h"

class SDownloads;

// The settings pane. It owns the creation of the settings store: CONFS exists once it is built.
class SSettings : public WPane
{
    Q_OBJECT
public:
    // The downloads pane hears about a changed download window.
    explicit SSettings(SDownloads *downloads);

private:
    SDownloads *downloads;
};
