#include "gtk_shell/tray_memory.h"

#include <sys/mman.h>

#include <cinttypes>
#include <cstdio>

namespace kavo::gtk_shell {

std::size_t page_out_library_pages() {
#ifdef MADV_PAGEOUT
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return 0;
    std::size_t asked = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        std::uintptr_t start = 0, end = 0;
        char perms[5] = {};
        unsigned long long inode = 0;
        if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s %*s %*s %llu", &start, &end, perms, &inode) != 4) continue;
        // Read-only pages of a file: dropping them loses nothing, they are
        // read from the file again when touched. Writable private pages are
        // copies, anonymous memory, and stay.
        if (inode == 0 || perms[0] != 'r' || perms[1] != '-') continue;
        // The kernel leaves pages other processes map as well.
        if (::madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT) == 0) ++asked;
    }
    std::fclose(maps);
    return asked;
#else
    return 0;
#endif
}

}  // namespace kavo::gtk_shell
