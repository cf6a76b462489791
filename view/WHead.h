#pragma once
#include <QFrame>
#include <QIcon>

class BButton;
class QPushButton;

// The title bar: application button and window buttons, fading out downwards.
class WHead : public QFrame
{
    Q_OBJECT
public:
    explicit WHead(QWidget *parent);
    void State(bool maximised, bool fullScreen);
    void Pin(bool pinned);

    QPushButton *app;
    BButton *pin;
    BButton *min;
    BButton *max;
    BButton *norm;
    BButton *full;
    BButton *close;

private:
    QIcon pinIcon{QStringLiteral(":/img/pin.svg")};
    QIcon pinOnIcon{QStringLiteral(":/img/pin_on.svg")};
};
