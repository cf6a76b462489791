#pragma once
#include <QWidget>

// The start screen: logo, name and version.
class WLogo : public QWidget
{
    Q_OBJECT
public:
    explicit WLogo(QWidget *parent);
};
