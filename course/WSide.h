#pragma once
#include <QFrame>

class QVBoxLayout;
class SSettings;
class Win;

// The side bar: one column that shows one pane at a time.
class WSide : public QFrame
{
    Q_OBJECT
public:
    explicit WSide(Win *window);
    void Init();

private:
    Win *win;
    QVBoxLayout *box;
    SSettings *settings = nullptr;
};
