#pragma once
// Which reads give the allocator's free pages back to the system once their
// answer is sent (give_back_freed_memory).
#include <cstddef>
#include <cstdint>

#include "base/allocator.h"

namespace kavo::sessions {

// A whole read of at least this many bytes, or a listing that scanned at
// least this many files, gives its memory back after the answer.
inline constexpr std::uint64_t LARGE_READ_BYTES = 8u << 20;
inline constexpr std::size_t LARGE_SCAN_FILES = 10'000;

}  // namespace kavo::sessions
