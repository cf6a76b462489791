#pragma once
#include <QFont>
#include <QLabel>

// A one-line label that shows its text elided at the right end to a width in pixels, measured
// with the font it is drawn in. The text is elided when the label is polished (once the style
// sheet has given it its font) and again whenever the font changes, as when a marked row turns
// bold. Text set with the plain setText() is taken as the new full text at the next change.
class LElide : public QLabel
{
    Q_OBJECT
public:
    // `prefix` goes in front of the elided text, unmeasured (a direction mark).
    explicit LElide(int width, const QString &prefix = {});

    void SetText(const QString &text);
    void SetPrefix(const QString &mark);
    const QString &Full() const { return full; }

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Elide();

    int limit;
    QString prefix;
    QString full;
    QString shown;    // what was last set; another text means setText() was called directly
    QFont measuredBy; // the font `shown` was elided with
    bool elided = false;
};
