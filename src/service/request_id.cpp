/*
 * Makes request ids by mixing the clock with a process-wide atomic counter, so threads can ask for
 * ids at once without a lock.
 */
#include "service/request_id.h"

#include <atomic>
#include <chrono>

#include <fmt/format.h>

namespace kavo::service {

std::string request_id_from(std::uint64_t unix_nanos, std::uint64_t counter) {
    // The multiplier is odd, so modulo 2^64 different counters give different products. Counter 0
    // leaves the clock value unchanged.
    std::uint64_t mixed = unix_nanos ^ (counter * 0x9E3779B97F4A7C15ull);
    return fmt::format("app-{:016x}", mixed);
}

namespace {
std::atomic<std::uint64_t> request_counter{0};

std::uint64_t unix_nanos_now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0;
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    // Unsigned arithmetic wraps at 64 bits, as intended.
    return static_cast<std::uint64_t>(secs.count()) * 1'000'000'000ull + static_cast<std::uint64_t>(nanos.count());
}
}  // namespace

std::string make_request_id() {
    return request_id_from(unix_nanos_now(), request_counter.fetch_add(1));
}

}  // namespace kavo::service
