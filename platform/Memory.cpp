#include "platform/Memory.h"

#include <atomic>
#include <cstdlib>
#include <vector>

// Under a sanitizer its own allocator takes the place of glibc's.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define OSMIRA_GLIBC_MALLOC 1
#include <malloc.h>
#endif

namespace Platform {

namespace {
std::atomic<bool> keeping{false};
}

bool KeepFreedMemory()
{
#if defined(OSMIRA_GLIBC_MALLOC)
    // Every playback session opens new decoders, whose picture pools take a few megabytes
    // per picture (1080p: 3 MB) and zero them. By default glibc maps blocks that large
    // afresh and unmaps them when they are freed, so each session's first pictures fault
    // in and zero tens of megabytes again: most of the probing before the first picture.
    // Blocks up to 32 MB now come from the heap, and up to 128 MB of free heap stays for
    // the next ones (first picture of a 1080p file: 155 -> 129 ms median; peak memory
    // 20 MB higher).
    // One heap for all threads: otherwise each new thread of the first session (the codec's
    // frame threads above all) starts a heap of its own and faults its pools in afresh, beside
    // memory that WarmHeap has mapped in another. Small blocks still come from each thread's
    // own cache without the heap's lock. (Again 81 -> 50 ms, and peak memory 16 MB lower;
    // processor time while playing unchanged.)
    keeping = mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 128 << 20) == 1
              && mallopt(M_ARENA_MAX, 1) == 1;
#endif
    return keeping;
}

void WarmHeap(int megabytes)
{
    if (!keeping)
        return;
    constexpr std::size_t Block = 4 << 20, Page = 4096;
    // The list is allocated first: between the blocks it would keep them from joining into
    // one free stretch again.
    std::vector<volatile char *> blocks;
    blocks.reserve(std::size_t(megabytes / 4));
    for (int i = 0; i < megabytes / 4; ++i) {
        auto *block = static_cast<volatile char *>(std::malloc(Block));
        if (!block)
            break;
        for (std::size_t at = 0; at < Block; at += Page)
            block[at] = 0; // the page is mapped when first written
        blocks.push_back(block);
    }
    for (volatile char *block : blocks)
        std::free(const_cast<char *>(block));
}

}
