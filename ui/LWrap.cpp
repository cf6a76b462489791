#include "ui/LWrap.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextOption>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Descriptions come from the course server. A label's document reads any file a picture, a
// background or a style sheet names, and when it finds nothing Qt's picture handler reads the
// name as a file itself; only what needs no file is left to it.
bool Harmless(const QString &name)
{
    const QUrl url(name);
    return url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0
        || url.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0 || name.startsWith(QLatin1String(":/"));
}

// Parses markup without reading anything: linked style sheets are refused and counted.
class Screen : public QTextDocument
{
public:
    bool refused = false;

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (Harmless(name.toString()))
            return QTextDocument::loadResource(type, name);
        refused = true;
        if (type == ImageResource) {
            QImage blank(1, 1, QImage::Format_ARGB32);
            blank.fill(Qt::transparent);
            return blank;
        }
        return QStringLiteral("");
    }
};

bool Outside(const QTextFormat &format)
{
    return (format.hasProperty(QTextFormat::BackgroundImageUrl)
            && !Harmless(format.stringProperty(QTextFormat::BackgroundImageUrl)))
        || (format.isImageFormat() && !Harmless(format.toImageFormat().name()));
}

void ClearBackgrounds(QTextFrame *frame)
{
    QTextFrameFormat format = frame->frameFormat();
    if (Outside(format)) {
        format.clearProperty(QTextFormat::BackgroundImageUrl);
        frame->setFrameFormat(format);
    }
    if (auto *table = qobject_cast<QTextTable *>(frame))
        for (int row = 0; row < table->rows(); ++row)
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                QTextCharFormat cellFormat = cell.format();
                if (cell.row() == row && cell.column() == column && Outside(cellFormat)) {
                    cellFormat.clearProperty(QTextFormat::BackgroundImageUrl);
                    cell.setFormat(cellFormat);
                }
            }
    for (QTextFrame *child : frame->childFrames())
        ClearBackgrounds(child);
}

} // namespace

LWrap::LWrap(const QString &html)
{
    // Format and wrapping before the text: each change of them sets the text up again.
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setText(Guarded(html));
}

QString LWrap::Guarded(const QString &html)
{
    Screen screen;
    screen.setUndoRedoEnabled(false);
    screen.setHtml(html);
    const QVector<QTextFormat> formats = screen.allFormats();
    if (!screen.refused && std::none_of(formats.begin(), formats.end(), Outside))
        return html;

    ClearBackgrounds(screen.rootFrame());
    struct Span
    {
        int position, length;
        bool picture;
    };
    std::vector<Span> spans;
    for (QTextBlock block = screen.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (Outside(format)) {
            format.clearProperty(QTextFormat::BackgroundImageUrl);
            QTextCursor(block).setBlockFormat(format);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (Outside(it.fragment().charFormat()))
                spans.push_back({it.fragment().position(), it.fragment().length(),
                                 it.fragment().charFormat().isImageFormat()});
    }
    // From the end, so that removing a picture moves nothing still to be done.
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        QTextCursor cursor(&screen);
        cursor.setPosition(span->position);
        cursor.setPosition(span->position + span->length, QTextCursor::KeepAnchor);
        if (span->picture) {
            cursor.removeSelectedText();
        } else {
            QTextCharFormat format = cursor.charFormat();
            format.clearProperty(QTextFormat::BackgroundImageUrl);
            cursor.setCharFormat(format);
        }
    }
    return screen.toHtml();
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
