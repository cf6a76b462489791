#pragma once

namespace Platform {

// Lets the allocator keep large freed blocks for reuse instead of handing them back to the
// system, in one heap that all threads share. Call once at start-up, before other threads
// start. False where the allocator cannot be told to.
bool KeepFreedMemory();

// Maps `megabytes` of the heap and frees them again, so that the next large allocations, of
// any thread, find the memory already there. Does nothing unless freed memory is kept
// (KeepFreedMemory).
void WarmHeap(int megabytes);

}
