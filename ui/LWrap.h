#pragma once
#include <QLabel>
#include <QMargins>
#include <QVarLengthArray>

#include <memory>

class QTextDocument;

// A word-wrapped rich-text label (a description) that gives the sizes QLabel would give, but
// lays its text out once per width. QLabel lays the whole document out again for every size
// question and once more to restore its own state; a list of a few hundred descriptions asks
// thousands of them while it is laid out. Painting is QLabel's own.
class LWrap : public QLabel
{
    Q_OBJECT
public:
    explicit LWrap(const QString &html);
    ~LWrap() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

    // The markup without what would make Qt read a file of the learner's: pictures and
    // backgrounds by file name or address, and linked style sheets. Only pictures carried in
    // the markup ("data:") or built into the program stay. Markup with nothing to remove comes
    // back unchanged; otherwise it is Qt's own rendering of what remains.
    static QString Guarded(const QString &html);

private:
    // Drops what was measured when the text, the font or the margins have changed since.
    bool Current() const;
    // QLabel's size for a width (negative: its preferred shape, as QTextDocument::adjustSize
    // chooses it).
    QSize Measure(int width) const;

    mutable std::unique_ptr<QTextDocument> document; // a measuring copy of the label's text
    mutable QString measured;
    mutable QFont measuredFont;
    mutable QMargins measuredMargins;
    mutable QSize minimum; // for the minimum width (0) and the minimum height
    mutable QSize preferred;
    mutable QSize minimumHint;
    mutable QVarLengthArray<QPair<int, int>, 4> heights; // width → height asked so far
};
