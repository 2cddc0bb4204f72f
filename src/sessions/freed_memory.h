#pragma once
// The sessions' side of the memory policy: which reads give the allocator's
// free pages back to the system once their answer is sent
// (give_back_freed_memory), and how much of the answers sent is kept.
#include <cstddef>
#include <cstdint>

#include "base/allocator.h"

namespace kavo::sessions {

// A whole read of at least this many bytes, or a listing that scanned at
// least this many files, gives its memory back after the answer.
inline constexpr std::uint64_t LARGE_READ_BYTES = 8u << 20;
inline constexpr std::size_t LARGE_SCAN_FILES = 10'000;

// The whole answers kept for sessions opened again, the followed session's
// included; those of the sessions not followed take at most this many bytes
// of entries together (the followed one's is kept whatever its size).
inline constexpr std::size_t KEPT_ANSWERS_LIMIT = 4;
inline constexpr std::size_t KEPT_ANSWERS_BYTES = 32u << 20;

}  // namespace kavo::sessions
