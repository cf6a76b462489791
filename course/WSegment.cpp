/*
 * Builds a collapsible segment of the contents pane and its header. The header toggles the segment
 * by click or key through WSegment::Open, unless its toggle flag is off. The body, holding the
 * description and the rows, stays out of the widget tree until the first opening, and rows build
 * their labels only then. Progressed writes the finished-of-all count into the header, and Search
 * filters every row before deciding on the segment itself.
 */
#include "course/WSegment.h"

#include "course/Links.h"
#include "course/WContent.h"
#include "ui/Icon.h"
#include "ui/LElide.h"
#include "ui/LWrap.h"
#include "ui/Language.h"
#include "ui/Style.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

WSHead::WSHead(WSegment *segment, const QString &name) : segment(segment)
{
    setObjectName(QStringLiteral("head"));
    setCursor(Qt::PointingHandCursor);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(15, 15, 15, 0);
    box->setSpacing(0);

    auto *label = new LElide(210);
    label->setObjectName(QStringLiteral("name"));
    label->SetText(name);
    label->setToolTip(name);
    box->addWidget(label);
    box->addStretch();

    share = new QLabel;
    share->setObjectName(QStringLiteral("time"));
    share->setContentsMargins(0, 0, 6, 0);
    box->addWidget(share);

    arrow = new QLabel;
    arrow->setContentsMargins(0, 0, 10, 0);
    opacity = new QGraphicsOpacityEffect(arrow);
    opacity->setOpacity(1);
    arrow->setGraphicsEffect(opacity);
    box->addWidget(arrow);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(name);
}

void WSHead::Expand(bool expanded)
{
    arrow->setPixmap(Icon::Icons.value(expanded ? QStringLiteral("dw") : QStringLiteral("uw")));
}

void WSegment::Progressed()
{
    int done = 0;
    // Each row decides through WContent::Finished; 3 of 5 rows finished shows "3/5", and a segment
    // with no rows shows nothing.
    for (const WContent *row : std::as_const(rows))
        done += row->Finished() ? 1 : 0;
    // The direction mark keeps "3/5" in reading order.
    head->share->setText(rows.isEmpty() ? QString()
                                        : DirMarked(QString::number(done) + QLatin1Char('/') +
                                                        QString::number(rows.size())));
}

void WSHead::mouseReleaseEvent(QMouseEvent *event)
{
    // All clicks are ignored while a row is in use, and any button but the left one always.
    if (!toggle || event->button() != Qt::LeftButton)
        return;
    segment->Open(!segment->expanded);
}

void WSHead::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (toggle)
            segment->Open(!segment->expanded);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Down moves focus forward in tab order, Up backward.
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

WSegment::WSegment(const QJsonObject &item)
{
    name = item.value(QLatin1String("name")).toString();
    desc = item.value(QLatin1String("desc")).toString();
    // The count is written again when the language switches.
    Language::Switched(this, [this] { Progressed(); });

    box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    head = new WSHead(this, name);
    box->addWidget(head);
    // No parent yet: the body joins the layout in Open, and the destructor deletes it while it
    // still has none.
    body = new QWidget;

    bodyBox = new QVBoxLayout(body);
    bodyBox->setContentsMargins(0, 7, 0, 7);
    bodyBox->setSpacing(0);
    if (HasVisibleText(desc)) {
        // Only a description with visible text gets a label.
        descLabel = new LWrap(QStringLiteral("<div style='line-height: 1.1;'>") + desc + QStringLiteral("</div>"));
        descLabel->setObjectName(QStringLiteral("desc"));
        descLabel->setContentsMargins(15, 0, 15, 7);
        Links::Route(descLabel);
        bodyBox->addWidget(descLabel);
    }

    body->hide();
    head->Expand(false);
}

WSegment::~WSegment()
{
    // A body that was never opened has no parent, so deleting the segment would not take it along.
    if (!body->parent())
        delete body;
}

void WSegment::Open(bool open)
{
    // Only the first opening builds the rows and adds the body; later calls just show or hide it.
    if (open && !body->parent()) {
        for (WContent *row : std::as_const(rows))
            row->Build();
        box->addWidget(body); // stays hidden until shown below
    }
    expanded = open;
    body->setVisible(open);
    head->Expand(open);
}

void WSegment::Add(WContent *content)
{
    // A row added after the first opening builds at once, since Open will not build rows again.
    if (body->parent())
        content->Build();
    bodyBox->addWidget(content);
    rows.append(content);
}

bool WSegment::Search(const QString &query)
{
    bool matched = false;
    for (WContent *row : std::as_const(rows))
        matched |= row->Search(query); // every row must be filtered, so no short cut
    // The segment also shows when the query is empty or its own name or description holds it, even
    // if no row matched.
    setVisible(matched || query.isEmpty() || name.contains(query) || desc.contains(query));
    return false;
}
