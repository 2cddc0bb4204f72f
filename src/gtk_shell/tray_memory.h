#pragma once
// With the window closed the app only waits in the tray, yet the pages of the
// web engine's libraries it read while the window was open stay resident (half
// of what it holds then). They are read again from the files when the window
// opens next.
#include <cstddef>

namespace kavo::gtk_shell {

// Asks the kernel to reclaim this process's resident pages of read-only file
// mappings that no other process maps. Answers how many mappings it asked for;
// a kernel without the request (before Linux 5.4) leaves them all.
std::size_t page_out_library_pages();

}  // namespace kavo::gtk_shell
