#pragma once
// Giving the memory of a large read back to the system once it is freed:
// the allocator keeps freed pages for reuse, so a whole read of a large
// session would otherwise stay in the program's resident size.
#include <cstddef>
#include <cstdint>

namespace kavo::sessions {

// A whole read of at least this many bytes, or a listing that scanned at
// least this many files, gives its memory back after the answer.
inline constexpr std::uint64_t LARGE_READ_BYTES = 8u << 20;
inline constexpr std::size_t LARGE_SCAN_FILES = 10'000;

// Returns the allocator's free pages to the system.
void give_back_freed_memory();

// Fixes when the allocator gives a block a mapping of its own and when a
// heap gives back its free end; called at start, before other threads run.
void fix_allocator_thresholds();

}  // namespace kavo::sessions
