#include "overlays/MText.h"

#include "course/Links.h"
#include "course/WText.h"

#include <QDir>
#include <QFileInfo>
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
    // A course's page, not the interface: laid out as the courses are written, whatever the
    // interface language; each paragraph still takes the direction of its own text.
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
    folder = text ? QFileInfo(text->folder).canonicalFilePath() : QString();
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

QString MText::Inside(const QUrl &name) const
{
    if (folder.isEmpty() || !(name.isLocalFile() || name.scheme().isEmpty()))
        return QString();
    // A plain path is the page's text as written: a '#' or '?' in a folder name is part of it.
    QString path = name.isLocalFile() ? name.toLocalFile() : name.path(QUrl::FullyDecoded);
    if (!name.isLocalFile() && name.hasQuery())
        path += QLatin1Char('?') + name.query(QUrl::FullyDecoded);
    if (!name.isLocalFile() && name.hasFragment())
        path += QLatin1Char('#') + name.fragment(QUrl::FullyDecoded);
    if (!QDir::isAbsolutePath(path))
        return QString(); // the page has no place of its own to resolve it from
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.startsWith(folder + QLatin1Char('/')) ? real : QString();
}

QVariant MText::loadResource(int type, const QUrl &name)
{
    // A page names any file it likes; the learner's other files are not its to show. Refused
    // names get a stand-in, never nothing: for nothing, Qt reads the file by its name itself.
    const QString path = Inside(name);
    if (!path.isEmpty())
        return QTextBrowser::loadResource(type, QUrl::fromLocalFile(path));
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QStringLiteral("");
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
            // Only the header is read: the size without decoding the picture.
            const QString path = Inside(QUrl(format.name()));
            natural = path.isEmpty() ? 0 : QImageReader(path).size().width();
            format.setProperty(NaturalWidth, qMax(0, natural));
        }
        format.setQuality(100);
        format.setWidth(qMin(qMax(0, natural), available));
        cursor.setCharFormat(format);
    }
}
