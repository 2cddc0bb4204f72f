#pragma once
// The local usage ledger: counts per local day.
#include <cstdint>
#include <map>
#include <string>

namespace kavo::state {

struct Counts {
    std::uint64_t requests = 0;
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
};

struct Ledger {
    std::map<std::string, Counts> days;  // "YYYY-MM-DD" in local time
};

}  // namespace kavo::state
