#pragma once
#include <cstdint>
#include <string>

namespace kavo::service {

// "app-" and 16 lower-case hex digits: the clock in nanoseconds XOR the
// counter spread by the golden-ratio constant, so ids made in the same
// nanosecond still differ.
std::string request_id_from(std::uint64_t unix_nanos, std::uint64_t counter);

// A fresh id from the system clock and the process-wide counter.
std::string make_request_id();

}  // namespace kavo::service
