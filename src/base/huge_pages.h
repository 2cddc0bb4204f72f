#pragma once
// A large buffer written whole at once (a session's answer, a large file read
// at its size, a large message's bytes in the page) is fresh memory, and its
// first write costs a page fault every 4 KiB, which on a virtual machine
// dominates the write itself. Backed by huge pages where the system offers
// them on request, it costs one every 2 MiB. Only advice: the bytes and the
// buffer's owner stay as they are.
#include <cstddef>

namespace kavo {

// Asks for huge pages under the whole 2 MiB spans of [data, data + size).
void prefer_huge_pages(void* data, std::size_t size);

}  // namespace kavo
