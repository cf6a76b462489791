#pragma once
#include <QDir>
#include <QPixmap>
#include <QWidget>

class QPaintEvent;

// The image view: one course picture as a sharp square in the middle over a dimmed, blurred,
// enlarged copy of itself. Interface thread only.
class MImage : public QWidget
{
    Q_OBJECT
public:
    explicit MImage(QWidget *parent);

    // The course's data folder, where the pictures named by the course document live.
    void Init(const QDir &dir);
    // Shows the picture `name` of the data folder; hides when there is none to show.
    void Show(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QDir dir;
    QPixmap picture;
    QPixmap blurred; // the picture's pixel size
};
