#include "sessions/freed_memory.h"

#include <malloc.h>

namespace kavo::sessions {

void give_back_freed_memory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace kavo::sessions
