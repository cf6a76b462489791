// A course package's "course.json", read from a package folder.
#include "library/CoursePackage.h"
#include "tests/fuzz/Fuzz.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::App();
    // Static, so one folder serves the whole run, and each input truncates and rewrites the same
    // course.json in it.
    static QTemporaryDir folder;
    QFile file(QDir(folder.path()).filePath(QStringLiteral("course.json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    CoursePackage package;
    // Message is called on whatever Read returned, so every outcome of an input reaches it.
    const CoursePackage::Problem problem = CoursePackage::Read(QDir(folder.path()), &package);
    CoursePackage::Message(problem);
    return 0;
}
