#include "base/allocator.h"

#include <malloc.h>

namespace kavo {

namespace {

// A block this large gets a mapping of its own, given back when freed: a
// large session's answer. Smaller ones (read buffers of 1 MiB, the room for
// a session's entries) are reused from the heaps.
constexpr int OWN_MAPPING_BYTES = 4 << 20;
// A heap gives its free end back once it passes this.
constexpr int HEAP_END_BYTES = 1 << 20;

}  // namespace

void give_back_freed_memory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void fix_allocator_thresholds() {
#if defined(__GLIBC__)
    // A large session is read on several threads, each parsing into a heap of
    // its own. Once the session is let go, all of such a heap is free at its
    // end, and malloc_trim gives back free blocks within heaps but not the
    // free end of a thread's heap: only a free that leaves more than the trim
    // threshold there does. Left to itself the allocator raises that
    // threshold to twice the largest block freed (an answer of megabytes), so
    // the threads' heaps kept their peak.
    ::mallopt(M_MMAP_THRESHOLD, OWN_MAPPING_BYTES);
    ::mallopt(M_TRIM_THRESHOLD, HEAP_END_BYTES);
#endif
}

}  // namespace kavo
