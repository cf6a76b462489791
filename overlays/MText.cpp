#include "overlays/MText.h"

#include "course/Links.h"
#include "course/WText.h"

#include <QImageReader>
#include <QResizeEvent>
#include <QScroller>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

MText::MText(QWidget *parent) : QTextBrowser(parent)
{
    hide();
    setFrameShape(QFrame::NoFrame);
    setLayoutDirection(Qt::RightToLeft);
    // The page is never left for another inside this view: a link to a place in the page
    // scrolls there, a web address goes to the system browser, anything else does nothing.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment())
            scrollToAnchor(url.fragment());
        else
            Links::Open(url);
    });
    setContextMenuPolicy(Qt::NoContextMenu);
    setStyleSheet(QStringLiteral("QTextBrowser {background: #FFF; color: #000}QTextBrowser:focus {border: 0;}"));
    QScroller::grabGesture(this, QScroller::LeftMouseButtonGesture);
}

void MText::Show(WText *text)
{
    pictures.clear();
    setHtml(text ? text->text : QString());
    document()->setDocumentMargin(10);
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                pictures.append({fragment.position(), fragment.length()});
        }
    show();
    Fit();
}

void MText::resizeEvent(QResizeEvent *event)
{
    Fit();
    QTextBrowser::resizeEvent(event);
}

void MText::Fit()
{
    if (pictures.isEmpty())
        return;
    // Below 24 pixels no width fits; a negative one would upset the layout.
    const int available = qMax(0, width() - 1 - 23);
    QTextCursor cursor(document());
    for (const Picture &picture : pictures) {
        cursor.setPosition(picture.position);
        cursor.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
        // The format of the character before the cursor: the picture's last one.
        QTextImageFormat format = cursor.charFormat().toImageFormat();
        int natural = format.intProperty(NaturalWidth);
        if (natural == 0) {
            const QUrl url(format.name());
            // Only the header is read: the size without decoding the picture.
            natural = QImageReader(url.isLocalFile() ? url.toLocalFile() : format.name()).size().width();
            format.setProperty(NaturalWidth, qMax(0, natural));
        }
        format.setQuality(100);
        format.setWidth(qMin(qMax(0, natural), available));
        cursor.setCharFormat(format);
    }
}
