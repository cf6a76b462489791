#pragma once
#include <QLabel>

class QMouseEvent;

// The time of the control bar: "position/total", or "-remaining/total" after a click.
class LTime : public QLabel
{
    Q_OBJECT
public:
    LTime();

    // A new item: its length picks the display format; the position goes back to 0.
    void Total(int seconds);
    void Playing(int second);

    bool Remaining() const { return remaining; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString Format(int seconds) const;

    int total = 0;
    int position = 0;
    bool remaining = false;
    QString format = QStringLiteral("h:mm:ss");
};
