/*
 * The caption overlay: it holds the cues to show, a size from 0 to 2 and the picture's rectangle,
 * and paintEvent lays each line of each cue out with Lay and draws them stacked at the picture's
 * bottom, each visual line on a rounded translucent box whose rectangle it records. Font turns the
 * picture's height and the size into a pixel size. A separate notice label shows short messages,
 * which a single-shot timer hides after six seconds.
 */
#include "captions/MCaption.h"

#include "captions/CaptionFiles.h"
#include "captions/CaptionReader.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>

#include <memory>

namespace {
// Share of the picture's height per size: small, medium, large.
constexpr double Heights[3] = {0.04, 0.05, 0.065};
// Font takes the larger of these and the share of the height: small at 200 pixels gives 8, so 12;
// medium at 720 pixels gives 36.
constexpr int Least[3] = {12, 14, 16}; // pixels, for small pictures
}

MCaption::MCaption(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("captions"));
    // Clicks go through to the player view below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();

    // Beside the captions, not on them: a message shows also while no lesson plays.
    notice = new QLabel(parent);
    // A child of the parent, not of this widget, so hiding the captions leaves a notice showing.
    notice->setObjectName(QStringLiteral("CaptionNotice"));
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->setTextFormat(Qt::PlainText);
    notice->hide();
    noticeEnd = new QTimer(this);
    noticeEnd->setSingleShot(true);
    noticeEnd->setInterval(6000);
    // Notice restarts the timer, so each new message gets its full six seconds.
    connect(noticeEnd, &QTimer::timeout, notice, &QWidget::hide);
}

void MCaption::Show(const QVector<Cue> &shown)
{
    cues = shown;
    update();
}

void MCaption::Scale(int value)
{
    // Clamped to 0..2, the entries of Heights and Least.
    size = qBound(0, value, 2);
    update();
}

void MCaption::Place(const QRect &area, int above)
{
    picture = area;
    clear = above;
    // The notice is centred again over this widget, 80 pixels below its top.
    notice->move(x() + qMax(0, (width() - notice->width()) / 2), y() + 80);
    update();
}

void MCaption::Notice(const QString &text)
{
    notice->setText(text);
    // Sized to the new text first, so the centring uses its new width.
    notice->adjustSize();
    notice->move(x() + qMax(0, (width() - notice->width()) / 2), y() + 80);
    notice->show();
    notice->raise();
    noticeEnd->start();
}

QString MCaption::Fault(int fault)
{
    switch (fault) {
    case CaptionRead::Missing: return tr("Captions Missing.");
    case CaptionRead::Outside: return tr("Captions Outside.");
    case CaptionRead::TooLarge: return tr("Captions Too Large.");
    case CaptionRead::Empty: return tr("Captions Empty.");
    // Unreadable, Cancelled and any other value share this message.
    default: return tr("Captions Unreadable.");
    }
}

QString MCaption::Copy(int result)
{
    switch (result) {
    case CaptionFiles::Done: return tr("Captions Loaded.");
    case CaptionFiles::TooLarge: return tr("Captions Too Large.");
    case CaptionFiles::Unwritable: return tr("Captions Not Saved.");
    default: return tr("Captions Unreadable.");
    }
}

QFont MCaption::Font(int height) const
{
    QFont font(QStringLiteral("dvfont"));
    font.setPixelSize(qMax(Least[size], qRound(height * Heights[size])));
    return font;
}

void MCaption::Lay(QTextLayout *layout, const QString &line, const QVector<CueStyle> &styles, const QFont &font,
                   qreal width)
{
    layout->setText(line);
    layout->setFont(font);
    QTextOption option(Qt::AlignHCenter);
    // Each line's direction comes from its own first strong character, not from the widget's
    // layout direction.
    option.setTextDirection(FirstStrong(line));
    // Long words without spaces are broken anywhere so that they stay within `width`.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    QVector<QTextLayout::FormatRange> formats;
    for (const CueStyle &style : styles) {
        QTextLayout::FormatRange range;
        range.start = style.from;
        range.length = style.length;
        if (style.bold)
            range.format.setFontWeight(QFont::Bold);
        if (style.italic)
            range.format.setFontItalic(true);
        formats.append(range);
    }
    layout->setFormats(formats);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    // Rows are created until the line is placed, each below the last by its height, so the
    // layout's height is their sum.
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout->endLayout();
}

void MCaption::paintEvent(QPaintEvent *)
{
    // Cleared at each paint, so after a paint without cues or picture there are no boxes.
    boxes.clear();
    if (cues.isEmpty() || picture.isEmpty())
        return;
    const QFont font = Font(picture.height());
    // The pad is a quarter of the font size, at least 4 pixels; the text width is 90% of the
    // picture less both pads, at least 100.
    const int pad = qMax(4, font.pixelSize() / 4);
    const qreal width = qMax(100, picture.width() * 9 / 10 - 2 * pad);

    // Every line of every cue, laid out; the cues one above the other, the latest lowest.
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    qreal height = 0;
    for (const Cue &cue : std::as_const(cues)) {
        int from = 0;
        for (const QString &line : cue.text.split(QLatin1Char('\n'))) {
            QVector<CueStyle> styles;
            for (const CueStyle &style : cue.styles) {
                // Styles are clipped to this line and moved to its positions; `from` skips the
                // '\n'. Text "ab\ncd" bold from 1 for 3 gives {1,1} on "ab" and {0,1} on "cd".
                const int start = qMax(style.from, from), end = qMin(style.from + style.length, from + line.size());
                if (end > start)
                    styles.append({start - from, end - start, style.bold, style.italic});
            }
            from += line.size() + 1;
            auto layout = std::make_unique<QTextLayout>();
            Lay(layout.get(), line, styles, font, width);
            height += layout->boundingRect().height();
            layouts.push_back(std::move(layout));
        }
    }

    // Above the control bar while it shows, within the picture, a little off its edge.
    const int margin = qMax(6, picture.height() / 30);
    // The stack ends a margin above the picture's bottom or above `clear`, whichever is higher.
    const int bottom = qMin(picture.bottom() - margin, clear - margin);
    // The top stays at least a pad from the widget's top, so a stack taller than the room runs
    // past the bottom instead.
    qreal y = qMax<qreal>(pad, bottom - height);
    const qreal x = picture.center().x() - width / 2.0;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const auto &layout : layouts) {
        const QPointF at(x, y);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QRectF text = layout->lineAt(i).naturalTextRect().translated(at);
            // Empty lines get no box.
            if (text.width() <= 0)
                continue;
            // Each box is a pad wider than its line on both sides, with corners of half a pad.
            const QRect box = text.adjusted(-pad, 0, pad, 0).toAlignedRect();
            QPainterPath path;
            path.addRoundedRect(box, pad / 2.0, pad / 2.0);
            painter.fillPath(path, QColor(0, 0, 0, 166));
            boxes.append(box);
        }
        // The boxes of a layout are filled first, then its text is drawn over them in white.
        painter.setPen(Qt::white);
        layout->draw(&painter, at);
        y += layout->boundingRect().height();
    }
}
