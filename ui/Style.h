#pragma once
#include <QString>

// The application style sheet, from the resources.
QString StyleSheet();

// A label that starts with digits or Latin letters (a share, a size, a numbered question) is
// laid out right to left only when it starts with the right-to-left mark.
inline QString RtlMarked(const QString &text)
{
    return QChar(0x200F) + text;
}
