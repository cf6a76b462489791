#pragma once
#include <QWidgetAction>

class QLabel;

// A context-menu entry drawn as a label, so the style sheet's "QMenu QLabel" rules style it.
class WAction : public QWidgetAction
{
    Q_OBJECT
public:
    WAction(const QString &text, QObject *parent);

    QLabel *Label() const { return label; }

private:
    QLabel *label;
};
