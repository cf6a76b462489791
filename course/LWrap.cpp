#include "course/LWrap.h"

#include <QTextDocument>
#include <QTextOption>

#include <cmath>

LWrap::LWrap(const QString &html)
{
    // Format and wrapping before the text: each change of them sets the text up again.
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setText(html);
}

LWrap::~LWrap() = default;

bool LWrap::Current() const
{
    // Only what QLabel's own layout of the text depends on; anything else (a frame, an indent)
    // is left to QLabel.
    if (margin() != 0 || indent() >= 0 || frameWidth() != 0)
        return false;
    if (document && measured == text() && measuredFont == font() && measuredMargins == contentsMargins())
        return true;
    // Set up as QLabel sets up the document it draws; every change of a document that holds
    // text lays it out again, so the text comes last.
    document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(font());
    QTextOption option = document->defaultTextOption();
    option.setAlignment(QFlag(int(alignment()) | Qt::TextWordWrap));
    option.setWrapMode(QTextOption::WordWrap);
    document->setDefaultTextOption(option);
    document->setDocumentMargin(0); // the root frame's margin, which setHtml() would reset
    document->setHtml(text());
    measured = text();
    measuredFont = font();
    measuredMargins = contentsMargins();
    preferred = minimumHint = QSize();
    heights.clear();
    return true;
}

QSize LWrap::Measure(int width) const
{
    const QMargins m = contentsMargins();
    const QSize margins(m.left() + m.right(), m.top() + m.bottom());
    if (minimumWidth() > 0)
        width = qMax(width, minimumWidth());
    if (width >= 0)
        document->setTextWidth(qMax(width - margins.width(), 0));
    else
        document->adjustSize();
    const QSizeF size = document->size();
    const QSize text(int(std::ceil(size.width())), int(std::ceil(size.height())));
    return (text + margins).expandedTo(minimumSize());
}

QSize LWrap::sizeHint() const
{
    ensurePolished(); // the style sheet's font first
    if (!Current())
        return QLabel::sizeHint();
    if (!preferred.isValid())
        preferred = Measure(-1);
    return preferred;
}

QSize LWrap::minimumSizeHint() const
{
    ensurePolished();
    if (!Current())
        return QLabel::minimumSizeHint();
    if (!minimumHint.isValid()) {
        const QSize shape = sizeHint();
        // One line as high as the text is, no wider than its widest word.
        minimumHint = QSize(Measure(0).width(), qMin(Measure(QWIDGETSIZE_MAX).height(), shape.height()));
    }
    return minimumHint;
}

int LWrap::heightForWidth(int width) const
{
    ensurePolished();
    if (!Current())
        return QLabel::heightForWidth(width);
    for (const auto &known : heights)
        if (known.first == width)
            return known.second;
    const int height = Measure(width).height();
    if (heights.size() == heights.capacity())
        heights.remove(0); // the oldest widths are the ones a settled layout no longer asks
    heights.append({width, height});
    return height;
}
