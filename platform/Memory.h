#pragma once

namespace Platform {

// Lets the allocator keep large freed blocks for reuse instead of handing them back to the
// system. Call once at start-up, before other threads start. False where the allocator
// cannot be told to.
bool KeepFreedMemory();

// Maps `megabytes` of the calling thread's heap and frees them again, so that the thread's
// next large allocations find the memory already there. Does nothing unless freed memory is
// kept (KeepFreedMemory).
void WarmHeap(int megabytes);

}
