#pragma once

namespace Platform {

// Lets the allocator keep large freed blocks for reuse instead of handing them back to the
// system. Call once at start-up, before other threads start.
void KeepFreedMemory();

}
