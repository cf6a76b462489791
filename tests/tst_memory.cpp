// The allocator settings behind the engine's start: once one thread has warmed the heap, the
// next large blocks of any thread are already mapped.
#include "platform/Memory.h"

#include <QtTest>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace {

bool keeping = false; // the allocator took the settings, before any thread started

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

// The same, while another thread that warmed `warm` MB is still alive: a thread that has ended
// may hand its heap to the next one, a living one keeps it to itself unless all share one.
long FaultsBesideWarmedThread(int warm, int megabytes)
{
    std::mutex lock;
    std::condition_variable changed;
    bool warmed = false, measured = false;
    std::thread warmer([&] {
        Platform::WarmHeap(warm);
        std::unique_lock<std::mutex> hold(lock);
        warmed = true;
        changed.notify_all();
        changed.wait(hold, [&] { return measured; });
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return warmed; });
    }
    const long faults = FaultsOfBlock(0, megabytes);
    {
        std::lock_guard<std::mutex> hold(lock);
        measured = true;
    }
    changed.notify_all();
    warmer.join();
    return faults;
}

} // namespace

class TestMemory : public QObject
{
    Q_OBJECT

private slots:
    void warmedHeapIsAlreadyMapped()
    {
        if (!keeping)
            QSKIP("this allocator cannot be told to keep freed memory");
        // A block this large is mapped apart from the heap, every 4 KB page when first written.
        if (FaultsOfBlock(0, 40) < 5000)
            QSKIP("large blocks come in huge pages here");
        // First, while nothing has warmed the heap yet: the codec's frame threads start with
        // each session, while the thread that warmed the heap lives on, and their pools must
        // find the warmed memory too.
        const long beside = FaultsBesideWarmedThread(64, 24);
        QVERIFY2(beside < 200, qPrintable(QStringLiteral("%1 page faults beside the warmed thread").arg(beside)));
        // The warming thread itself.
        const long warmed = FaultsOfBlock(32, 24);
        QVERIFY2(warmed < 200, qPrintable(QStringLiteral("%1 page faults").arg(warmed)));
        // Beyond what is kept, a block maps its pages anew.
        QVERIFY(FaultsOfBlock(0, 160) > 20000);
    }
};

int main(int argc, char **argv)
{
    // As the program does: before any other thread starts, QtTest's watchdog among them.
    keeping = Platform::KeepFreedMemory();
    TestMemory test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_memory.moc"
