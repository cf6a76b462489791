// The allocator settings behind the engine's start: a thread whose heap was warmed finds its
// next large blocks already mapped.
#include "platform/Memory.h"

#include <QtTest>

#include <cstdlib>
#include <sys/resource.h>
#include <thread>

namespace {

// Page faults taken by a fresh thread that (optionally) warms `warm` MB of its heap, then
// allocates `megabytes` in one block and writes every page of it.
long FaultsOfBlock(int warm, int megabytes)
{
    long faults = -1;
    std::thread([&] {
        if (warm > 0)
            Platform::WarmHeap(warm);
        const std::size_t size = std::size_t(megabytes) << 20;
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        auto *block = static_cast<volatile char *>(std::malloc(size));
        for (std::size_t at = 0; block && at < size; at += 4096)
            block[at] = 1;
        getrusage(RUSAGE_THREAD, &after);
        std::free(const_cast<char *>(block));
        faults = after.ru_minflt - before.ru_minflt;
    }).join();
    return faults;
}

} // namespace

class TestMemory : public QObject
{
    Q_OBJECT

private slots:
    void warmedHeapIsAlreadyMapped()
    {
        if (!Platform::KeepFreedMemory())
            QSKIP("this allocator cannot be told to keep freed memory");
        // A new thread's 8 MB block: every 4 KB page is mapped when first written.
        const long cold = FaultsOfBlock(0, 8);
        if (cold < 1000)
            QSKIP("large blocks come in huge pages here");
        // The next thread may inherit the first one's heap with its 8 MB: a block three times
        // as large only fits without new pages when the warming mapped them.
        const long warmed = FaultsOfBlock(32, 24);
        QVERIFY2(warmed < 200, qPrintable(QStringLiteral("%1 page faults").arg(warmed)));
        // Without the warming, the same block maps most of its pages anew.
        QVERIFY(FaultsOfBlock(0, 48) > 4000);
    }
};

QTEST_APPLESS_MAIN(TestMemory)
#include "tst_memory.moc"
