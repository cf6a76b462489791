#include "tests/support/MenuProbe.h"

#include "ui/WAction.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>

namespace Test {

MenuProbe::MenuProbe()
{
    timer.setInterval(5);
    connect(&timer, &QTimer::timeout, this, [this] { Tick(); });
}

void MenuProbe::Arm(const QString &choice)
{
    entries.clear();
    plain = 0;
    seen = false;
    pick = choice;
    timer.start();
}

void MenuProbe::Tick()
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return;
    timer.stop();
    seen = true;
    WAction *chosen = nullptr;
    for (QAction *action : menu->actions()) {
        auto *entry = qobject_cast<WAction *>(action);
        if (!entry) {
            ++plain;
            entries << QStringLiteral("not a WAction");
            continue;
        }
        entries << entry->Label()->text();
        if (entry->Label()->text() == pick)
            chosen = entry;
    }
    if (!chosen) {
        menu->close();
        return;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt 6.8 closes a popup menu at the first mouse event a test sends it (the mouse events of
    // Qt Test never reach a menu there), so the entry is chosen as a keyboard user does it.
    menu->setActiveAction(chosen);
    QTest::keyClick(menu, Qt::Key_Return);
#else
    // As a user does it: onto the label, then a click on it.
    QLabel *label = chosen->Label();
    QTest::mouseMove(label);
    QTest::mouseClick(label, Qt::LeftButton);
#endif
    if (menu->isVisible()) // the click did not reach the action: leave a trace for the test
        menu->close();
}

}
