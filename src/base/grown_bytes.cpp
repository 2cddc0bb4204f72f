#include "base/grown_bytes.h"

#include <algorithm>
#include <cstring>

#include <sys/mman.h>

#include "base/huge_pages.h"

namespace kavo {

namespace {

// Beyond this the bytes get a mapping of their own, in whole huge pages.
constexpr std::size_t MAPPED_FROM = std::size_t{4} << 20;
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

}  // namespace

bool GrownBytes::grow(std::size_t room) {
    // Doubling keeps the moves few.
    room = std::max(room, capacity_ * 2);
    if (room <= MAPPED_FROM) {
        auto larger = std::make_unique_for_overwrite<char[]>(room);
        if (size_ > 0) std::memcpy(larger.get(), data_, size_);
        heap_ = std::move(larger);
        data_ = heap_.get();
        capacity_ = room;
        return true;
    }
    room = (room + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* moved = mapped_ ? ::mremap(data_, capacity_, room, MREMAP_MAYMOVE)
                          : ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (moved == MAP_FAILED) return false;
    if (!mapped_) {
        if (size_ > 0) std::memcpy(moved, data_, size_);
        heap_.reset();
        mapped_ = true;
    }
    data_ = static_cast<char*>(moved);
    capacity_ = room;
    prefer_huge_pages(data_, capacity_);
    return true;
}

bool GrownBytes::append(std::string_view piece, std::size_t slack) {
    const std::size_t needed = size_ + piece.size() + slack;
    if (needed > capacity_ && !grow(needed)) return false;
    if (!piece.empty()) std::memcpy(data_ + size_, piece.data(), piece.size());
    size_ += piece.size();
    // Never read as part of the bytes, but set all the same.
    std::memset(data_ + size_, 0, slack);
    return true;
}

void GrownBytes::release() {
    if (mapped_) ::munmap(data_, capacity_);
    heap_.reset();
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    mapped_ = false;
}

}  // namespace kavo
