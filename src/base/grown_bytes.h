#pragma once
// Room for bytes whose final size is not known while they come (a record
// line of many megabytes, read piece by piece). The room is a mapping of its
// own: growing it moves its pages instead of copying its bytes, its pages
// are huge where the system offers them, and it is given back whole when
// released, whatever the allocator's thresholds.
#include <cstddef>

namespace kavo {

class GrownBytes {
public:
    GrownBytes() = default;
    GrownBytes(const GrownBytes&) = delete;
    GrownBytes& operator=(const GrownBytes&) = delete;
    ~GrownBytes() { release(); }

    // Room for at least `size` bytes, keeping those held; false when the
    // system has no room (what was held stays).
    bool reserve(std::size_t size);
    void release();

    char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace kavo
