/*
 * Builds a frameless, application-modal dialog: a placeholder above a bar of buttons, placed on
 * the parent's window centre. Button() adds buttons and returns the dialog so calls chain;
 * Message() then swaps the placeholder for the text label and opens it. Each button sets closing
 * before it closes, so reject() lets that close through; any other reject becomes a click on the
 * cancel button.
 */
#include "ui/WDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

WDialog::WDialog(QWidget *parent) : QDialog(parent)
{
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setMinimumSize(330, 100);
    setStyleSheet(QStringLiteral(
        "QToolTip {background: #333; color: #FFF; padding: 2px;}"
        "QDialog {background-color: #222; border: 1px solid #000}"
        "QLabel {color: #FFF; font-family: dvfont; font-size: 15px;}"
        "QPushButton {border: none; outline: none; margin: 0}"));

    box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    placeholder = new QWidget(this);
    box->addWidget(placeholder);

    bar = new QFrame(this);
    bar->setStyleSheet(QStringLiteral(
        "QFrame {background: #000; border: 1px solid #000;}"
        "QPushButton {color: #FFF; border: 0; padding: 7px 0 10px; background: #222; "
        "font-family: dvfont; font-size: 14px; margin: 0;}"
        "QPushButton::disabled {color: #AAA}"));
    buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(1);
    box->addWidget(bar);

    // Centres the dialog's current rect on the parent's whole window; without a parent the
    // position is left to Qt.
    if (parent) {
        const QWidget *window = parent->window();
        const QPoint centre = window->mapToGlobal(window->rect().center());
        move(centre - rect().center());
    }
}

WDialog *WDialog::Button(const QString &caption, const std::function<void()> &action)
{
    auto *button = new QPushButton(caption, bar);
    buttons->addWidget(button);
    // Only the first button without an action becomes cancel; later ones without an action still
    // close the dialog.
    if (!action && !cancel)
        cancel = button;
    // closing is set first because close() calls reject() on a visible dialog; the action runs
    // after deleteLater(), which deletes only back in the event loop, so the dialog still exists
    // while the action runs.
    connect(button, &QPushButton::clicked, this, [this, action] {
        closing = true;
        close();
        deleteLater();
        if (action)
            action();
    });
    return this;
}

void WDialog::Message(const QString &text)
{
    label = new QLabel(this);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    label->setStyleSheet(QStringLiteral("font-size: 14px; margin: 0; padding: 20px; line-height: 2.5"));
    label->setText(QStringLiteral("<div>") + text + QStringLiteral("</div>"));
    // replaceWidget() hands back the placeholder's layout item, deleted here; the placeholder
    // widget itself goes later.
    delete box->replaceWidget(placeholder, label);
    placeholder->deleteLater();
    placeholder = nullptr;
    open();
    setFixedHeight(label->height() + 40);
}

void WDialog::reject()
{
    // Escape and a window close never skip the buttons: they press the one that only
    // dismisses, and without one the dialog stays open.
    if (!closing && cancel)
        cancel->click();
    // After cancel->click() the button's close() has already rejected and hidden the dialog, so
    // this check keeps the outer call from rejecting a second time; with no cancel button closing
    // stays false and nothing happens.
    if (closing && isVisible())
        QDialog::reject();
}
