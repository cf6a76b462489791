/*
 * Asks the file system that holds the path for the blocks open to unprivileged users and
 * multiplies them by the block unit, retrying a call that a signal interrupted. The product is
 * clamped to the largest qint64 so that it never wraps.
 */
#include "platform/FreeSpace.h"

#include <QFile>

#include <cerrno>
#include <limits>

#if defined(__APPLE__)
#include <sys/mount.h>
#else
#include <sys/statvfs.h>
#endif

namespace Platform {

qint64 FreeBytes(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    unsigned long long blocks = 0, unit = 0;
    int result;
#if defined(__APPLE__)
    // statvfs on macOS keeps block counts in 32 bits; statfs has them whole.
    struct statfs fs {};
    do
        result = ::statfs(name.constData(), &fs);
    while (result != 0 && errno == EINTR);
    blocks = fs.f_bavail;
    unit = fs.f_bsize;
#else
    struct statvfs fs {};
    do
        result = ::statvfs(name.constData(), &fs);
    while (result != 0 && errno == EINTR);
    blocks = fs.f_bavail;
    unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize; // f_bavail counts fragments
#endif
    if (result != 0)
        return -1;
    constexpr unsigned long long most = std::numeric_limits<qint64>::max();
    // With a unit of 4096, any count above about 2.25e15 blocks returns the maximum. A unit of 0
    // skips the check and gives 0.
    if (unit && blocks > most / unit)
        return std::numeric_limits<qint64>::max();
    return qint64(blocks * unit);
}

}
