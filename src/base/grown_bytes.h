#pragma once
// Bytes whose final size is not known while they come (a record line of many
// megabytes, read piece by piece), with a few readable bytes kept after them.
// Up to a few megabytes they live in the allocator's memory, reused from one
// use to the next; beyond, in a mapping of their own: growing it moves its
// pages instead of copying its bytes, its pages are huge where the system
// offers them, and it is given back whole when released, whatever the
// allocator's thresholds.
#include <cstddef>
#include <memory>
#include <string_view>

namespace kavo {

class GrownBytes {
public:
    GrownBytes() = default;
    GrownBytes(const GrownBytes&) = delete;
    GrownBytes& operator=(const GrownBytes&) = delete;
    ~GrownBytes() { release(); }

    // Adds `piece`, then `slack` readable bytes after all held. False when no
    // mapping can be had beyond a few megabytes; below, the allocator's
    // std::bad_alloc is thrown. Either way what was held stays.
    bool append(std::string_view piece, std::size_t slack);
    // Empties, keeping the room.
    void clear() { size_ = 0; }
    // Empties and gives the room back.
    void release();

    std::string_view view() const { return {data_, size_}; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }

private:
    bool grow(std::size_t room);

    std::unique_ptr<char[]> heap_;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool mapped_ = false;
};

}  // namespace kavo
