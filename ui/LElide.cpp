#include "ui/LElide.h"

#include <QEvent>

LElide::LElide(int width, const QString &prefix) : limit(width), prefix(prefix)
{
    setTextFormat(Qt::PlainText); // a title is text, whatever it holds
}

void LElide::SetPrefix(const QString &mark)
{
    prefix = mark;
    SetText(full);
}

void LElide::SetText(const QString &text)
{
    full = text;
    elided = false;
    // Before polishing the font is not yet the one the label will be drawn in: measuring now
    // would be wasted on the many rows of a large course.
    if (testAttribute(Qt::WA_WState_Polished)) {
        Elide();
    } else {
        shown = prefix + full;
        setText(shown);
    }
}

bool LElide::event(QEvent *event)
{
    const bool result = QLabel::event(event);
    if (event->type() == QEvent::Polish)
        Elide();
    return result;
}

void LElide::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() != QEvent::FontChange || !testAttribute(Qt::WA_WState_Polished))
        return;
    Elide();
}

void LElide::Elide()
{
    if (text() != shown) {
        full = text().startsWith(prefix) ? text().mid(prefix.size()) : text();
        elided = false;
    }
    if (elided && measuredBy == font())
        return;
    measuredBy = font();
    elided = true;
    shown = prefix + fontMetrics().elidedText(full, Qt::ElideRight, limit);
    setText(shown);
}
