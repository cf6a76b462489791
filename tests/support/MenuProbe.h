#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace Test {

// Waits for the next popup menu (menus run their own event loop, so a test cannot wait for them
// itself), records its entries and then clicks the chosen one, as a user does, or closes the menu.
class MenuProbe : public QObject
{
public:
    MenuProbe();
    // Watches for the next menu; `choice` is the text of the entry to click (none: just look).
    void Arm(const QString &choice = {});

    QStringList entries; // the WActions' labels; "not a WAction" for any other entry
    int plain = 0;       // entries that are not WActions
    bool seen = false;   // a menu appeared since Arm()

private:
    void Tick();

    QTimer timer;
    QString pick;
};

}
