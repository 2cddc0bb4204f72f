#pragma once
// The allocator's side of the memory policy (src/README.md, "Memory"): the
// allocator keeps freed pages for reuse, so a whole read of a large session
// would otherwise stay in the program's resident size.

namespace kavo {

// Returns the allocator's free pages to the system.
void give_back_freed_memory();

// Fixes when the allocator gives a block a mapping of its own and when a
// heap gives back its free end; process-wide, so called once at start,
// before other threads run (and by the benchmarks, as the app does).
void fix_allocator_thresholds();

}  // namespace kavo
