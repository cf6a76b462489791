#pragma once
#include <QFrame>
#include <QString>

class QLabel;
class QMouseEvent;
class WLoad;

// The exam view's start and end buttons: a clickable frame with a caption and a small spinner
// that turns while the button waits for the course server.
class BLoad : public QFrame
{
    Q_OBJECT
public:
    explicit BLoad(QString caption);

    // While busy the spinner turns and clicks are ignored.
    void Busy(bool on);
    bool IsBusy() const { return busy; }

    WLoad *Spinner() const { return spinner; }
    QLabel *Label() const { return label; }

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Enter and Space press it, as they do a push button.
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool busy = false;
    WLoad *spinner;
    QLabel *label;
};
