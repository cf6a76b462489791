#pragma once
#include <QLabel>
#include <QPixmap>

class QResizeEvent;

// A question's picture: it takes the width the page gives it and keeps its proportions.
class LImage : public QLabel
{
    Q_OBJECT
public:
    explicit LImage(const QPixmap &picture);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int pictureWidth;
    int pictureHeight;
};
