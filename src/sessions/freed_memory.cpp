#include "sessions/freed_memory.h"

#include <malloc.h>

namespace kavo::sessions {

namespace {

constexpr int HEAP_END_BYTES = 1 << 20;

}  // namespace

void give_back_freed_memory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void give_back_heap_ends() {
#if defined(__GLIBC__)
    // A large session is read on several threads, each parsing into a heap of
    // its own. Once the session is let go, all of such a heap is free at its
    // end, and malloc_trim gives back free blocks within heaps but not the
    // free end of a thread's heap: only a free that leaves more than this
    // threshold there does. Left to itself the threshold grows to twice the
    // largest block freed (an answer of megabytes), so the threads' heaps kept
    // their peak. Fixed, blocks from 128 KiB on get mappings of their own, as
    // they do on a fresh start.
    ::mallopt(M_TRIM_THRESHOLD, HEAP_END_BYTES);
#endif
}

}  // namespace kavo::sessions
