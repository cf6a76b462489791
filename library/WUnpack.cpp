/*
 * Shows an unpack's progress in a modal, frameless dialog. Progress() turns a done/total byte pair
 * into the spinner's fraction and a megabytes line. The Cancel button, or Escape through reject(),
 * disables itself and emits Cancelled once; after that the dialog ignores Escape, so closing it is
 * left to its owner.
 */
#include "library/WUnpack.h"

#include "ui/Language.h"
#include "ui/Style.h"
#include "ui/WLoad.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

WUnpack::WUnpack(QWidget *parent) : QDialog(parent)
{
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    Language::Follow(this);
    setFixedWidth(330);
    // The message dialog's colours and fonts, the loading overlay's spinner.
    setStyleSheet(QStringLiteral(
        "QDialog {background-color: #222; border: 1px solid #000}"
        "QLabel {color: #FFF; font-family: dvfont; font-size: 14px;}"));

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 20, 0, 0);
    box->setSpacing(12);
    title = new QLabel(QStringLiteral("<div>") + tr("Unpacking Course") + QStringLiteral("</div>"), this);
    title->setAlignment(Qt::AlignCenter);
    box->addWidget(title);
    QColor arc(QStringLiteral("#73ccd1"));
    load = new WLoad(this, 80, 9, 14, &arc, nullptr);
    box->addWidget(load, 0, Qt::AlignCenter);
    load->Show(0);
    bytes = new QLabel(this);
    bytes->setAlignment(Qt::AlignCenter);
    bytes->setStyleSheet(QStringLiteral("color: #AAA; font-size: 13px;"));
    box->addWidget(bytes);

    auto *bar = new QFrame(this);
    bar->setStyleSheet(QStringLiteral(
        "QFrame {background: #000; border: 1px solid #000;}"
        "QPushButton {color: #FFF; border: 0; padding: 7px 0 10px; background: #222; "
        "font-family: dvfont; font-size: 14px; margin: 0;}"
        "QPushButton::disabled {color: #AAA}"));
    auto *buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(0, 0, 0, 0);
    cancel = new QPushButton(tr("Cancel"), bar);
    cancel->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(cancel);
    box->addSpacing(8);
    box->addWidget(bar);
    connect(cancel, &QPushButton::clicked, this, [this] {
        cancel->setEnabled(false); // the work stops at its next block
        emit Cancelled();
    });

    // Centred on the parent's top-level window; adjustSize() comes first so rect() already has the
    // dialog's final size when its centre is subtracted.
    if (parent) {
        const QWidget *window = parent->window();
        adjustSize();
        move(window->mapToGlobal(window->rect().center()) - rect().center());
    }
}

QString WUnpack::Text(qint64 done, qint64 total)
{
    // Whole mebibytes, rounded down by the shift: 1,572,864 bytes gives "1", and anything under
    // 1,048,576 gives "0".
    const auto mb = [](qint64 bytes) { return QString::number(bytes >> 20); };
    // Numbers first: the direction mark keeps the line's direction.
    return DirMarked(tr("%1 MB of %2 MB").arg(mb(done), mb(total)));
}

// A total of zero or less leaves the fraction at 0 instead of dividing by zero; 3 of 4 bytes gives
// 0.75, 4 of 4 gives 0.999.
void WUnpack::Progress(qint64 done, qint64 total)
{
    // The spinner shows 0 as "no fraction yet" and hides at 1: the last step stays just below.
    const double fraction = total > 0 ? qMin(0.999, double(done) / double(total)) : 0;
    load->Show(fraction);
    bytes->setText(Text(done, total));
}

void WUnpack::reject()
{
    // The first Escape cancels like the button and later ones are swallowed; QDialog::reject is
    // never called, so the dialog does not close itself.
    if (cancel->isEnabled())
        cancel->click();
}
