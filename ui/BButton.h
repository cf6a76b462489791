#pragma once
#include <QPushButton>

// The small flat icon button of every header and of several rows.
class BButton : public QPushButton
{
    Q_OBJECT
public:
    BButton(const QString &icon, const QString &tooltip, int iconSize, int width, int height = 0,
            int padBottom = 0);

    // Sets the icon from ":/img/<name>.svg".
    void SetIcon(const QString &name);

protected:
    // A screen reader names the button by what its tooltip says: it has no text of its own.
    bool event(QEvent *event) override;
};
