#pragma once
// A large record file is read in parts on several threads. Each part begins
// where a line begins, so its lines are parsed on their own and the parts'
// folds are joined in order.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sessions/line_reader.h"

namespace kavo::sessions {

// At most `parts` offsets, the first 0, each later one the start of a line
// near an even share of `size`, in rising order. A share whose line runs on
// for more than `search_limit` bytes is joined to the part before it.
std::vector<std::uint64_t> part_starts(const RecordFile& file, std::uint64_t size, std::size_t parts,
                                       std::uint64_t search_limit);

}  // namespace kavo::sessions
