/*
 * Builds the side panes. WPane stacks a header frame, holding a title row with a back button and
 * an elided title, over a scroll area whose content widget Renew replaces. WSPane adds a spinner
 * below and a search row in the header: opening search swaps the title row for the edit, each edit
 * hides the list behind the spinner, and a single-shot timer runs the search once typing has
 * paused. Run then passes the lowercased text to Search and brings the list back.
 */
#include "ui/WPane.h"

#include "ui/BButton.h"
#include "ui/LElide.h"
#include "ui/Language.h"
#include "ui/WLoad.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScroller>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The shared "side_on" icon is drawn in the header's own colour; in white it shows there.
QIcon White(const QString &resource, int size)
{
    // Rendered at twice the size, so the device pixel ratio of 2 set below brings it back to
    // `size` logical pixels.
    QImage image(size * 2, size * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(resource).render(&painter);
    // SourceIn keeps the SVG's alpha and replaces every colour in it with white.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), QColor(QStringLiteral("#FFF")));
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(2); // sharp on high-density screens, right-sized on others
    return QIcon(pixmap);
}
}

WPane::WPane()
{
    // Built hidden and following the interface direction, so it flips on every language switch.
    hide();
    Language::Follow(this);
    root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *frame = new QFrame;
    // The object name lets the style sheet address the header frame.
    frame->setObjectName(QStringLiteral("SHead"));
    headFrame = frame;
    header = new QVBoxLayout(frame);
    header->setContentsMargins(15, 14, 10, 16);
    root->addWidget(frame);

    head = new QWidget;
    titleRow = new QHBoxLayout(head);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(0);
    back = new BButton(QStringLiteral("side_on"), QString(), 18, 30);
    // Set through Texts so the tooltip is translated again after a switch; setIcon then replaces
    // the button's icon with the white rendering.
    Language::Texts(this, [this] { back->setToolTip(tr("Back to Courses")); });
    back->setIcon(White(QStringLiteral(":/img/side_on.svg"), 18));
    titleRow->addWidget(back);
    titleRow->addSpacing(3);
    // The title is elided to 220 pixels measured in its own font.
    title = new LElide(220);
    title->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(title);
    titleRow->addStretch();
    header->addWidget(head);

    scroll = new QScrollArea;
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With a resizable widget and no horizontal bar, the content always takes the viewport's
    // width.
    scroll->setWidgetResizable(true);
    content = new QWidget;
    scroll->setWidget(content);
    // Lists can be dragged like on a touch screen.
    QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
    root->addWidget(scroll);
}

QWidget *WPane::Renew(QWidget *fresh)
{
    // Taken out first: the scroll area would delete it at once.
    if (QWidget *old = scroll->takeWidget()) {
        // Hidden so it is not drawn again before deleteLater() removes it.
        old->hide();
        old->deleteLater();
    }
    // A null argument still gives the scroll area an empty content widget.
    content = fresh ? fresh : new QWidget;
    scroll->setWidget(content);
    return content;
}

WSPane::WSPane()
{
    // Restarted by every edit, so typing three letters within 1.5 seconds of each other runs the
    // search once.
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &WSPane::Run);

    QColor arc(QStringLiteral("#61D"));
    // WLoad fixes its size at 50 + 8 + 2 = 60 pixels; lifting the maximum lets the layout stretch
    // it while 60 stays the minimum.
    spinner = new WLoad(nullptr, 50, 8, 22, &arc, nullptr);
    // It fills the space of the hidden list and draws its arc in the middle.
    spinner->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    root->addWidget(spinner, 1);
    spinner->Hide();

    searchRow = new QWidget;
    searchRow->setObjectName(QStringLiteral("search"));
    auto *row = new QHBoxLayout(searchRow);
    row->setContentsMargins(0, 0, 0, 0);
    edit = new QLineEdit;
    row->addWidget(edit);
    closeButton = new BButton(QStringLiteral("close"), QString(), 18, 30);
    row->addWidget(closeButton);
    header->addWidget(searchRow);
    searchRow->hide();

    searchButton = new BButton(QStringLiteral("search"), QString(), 18, 30);
    Language::Texts(this, [this] {
        // Typed in the interface's direction; the direction key is what a user would press for it.
        QKeyEvent direction(QEvent::KeyPress,
                            Language::Direction() == Qt::RightToLeft ? Qt::Key_Direction_R : Qt::Key_Direction_L,
                            Qt::NoModifier);
        // Sent as a key event, so the edit's text direction changes as it would when a user
        // presses the direction key.
        QApplication::sendEvent(edit, &direction);
        closeButton->setToolTip(tr("Close Search"));
        edit->setPlaceholderText(tr("Search"));
        edit->setAccessibleName(tr("Search")); // a screen reader does not read the placeholder as its name
        searchButton->setToolTip(tr("Search"));
    });

    titleRow->addWidget(searchButton);

    // textEdited, not textChanged: the clear() in CloseSearch does not start a search.
    connect(edit, &QLineEdit::textEdited, this, &WSPane::Edited);
    connect(searchButton, &QPushButton::clicked, this, [this] {
        edit->setFocus();
        searchRow->show();
        head->hide();
    });
    connect(closeButton, &QPushButton::clicked, this, [this] {
        // The empty search comes first, then the edit is cleared and the title row returns.
        Search(QString());
        CloseSearch();
    });
}

void WSPane::Edited()
{
    scroll->hide();
    // A fraction of 0 shows the arc without a percentage.
    spinner->Show(0);
    timer->start(1500);
}

void WSPane::Run()
{
    // Lowercased here, so Search receives the same text whatever case was typed.
    Search(edit->text().toLower());
    spinner->Hide();
    scroll->show();
}

void WSPane::CloseSearch()
{
    edit->clear();
    head->show();
    searchRow->hide();
}
