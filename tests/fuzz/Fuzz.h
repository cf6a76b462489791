#pragma once
#include <QApplication>
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

namespace Fuzz {

// One application for the whole run, created at the first input. Widgets draw on the
// offscreen platform: a fuzzing machine has no display.
inline QApplication &App()
{
    static int argc = 1;
    static char name[] = "OsmiraPlayer";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto *created = new QApplication(argc, argv);
        QApplication::setApplicationName(QStringLiteral("OsmiraPlayer"));
        return created;
    }();
    return *app;
}

inline QByteArray Bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

}
