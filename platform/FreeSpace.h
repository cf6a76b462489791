#pragma once
#include <QString>

namespace Platform {

// Bytes an unprivileged user may still write on the file system that holds `path` (an
// existing file or folder), asked of that file system through the path itself. QStorageInfo
// looks the volume up in the mount table first, and finds nothing inside a chroot or container
// whose root is not a mount point; this answers there too. -1 when the call fails.
qint64 FreeBytes(const QString &path);

}
