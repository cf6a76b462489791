#pragma once
#include <QWidget>

// The settings pane. It owns the creation of the settings store: CONFS exists once it is built.
class SSettings : public QWidget
{
    Q_OBJECT
public:
    explicit SSettings(QWidget *parent);
};
