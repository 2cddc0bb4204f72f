#include "base/grown_bytes.h"

#include <algorithm>

#include <sys/mman.h>

#include "base/huge_pages.h"

namespace kavo {

namespace {

constexpr std::size_t FIRST_ROOM = std::size_t{2} << 20;
constexpr std::size_t PAGE_ROUND = std::size_t{2} << 20;

}  // namespace

bool GrownBytes::reserve(std::size_t size) {
    if (size <= capacity_) return true;
    // Doubling keeps the number of moves small; whole huge pages only.
    std::size_t room = std::max({size, capacity_ * 2, FIRST_ROOM});
    room = (room + PAGE_ROUND - 1) / PAGE_ROUND * PAGE_ROUND;
    void* moved = data_ == nullptr ? ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : ::mremap(data_, capacity_, room, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) return false;
    data_ = static_cast<char*>(moved);
    capacity_ = room;
    prefer_huge_pages(data_, capacity_);
    return true;
}

void GrownBytes::release() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
}

}  // namespace kavo
