#pragma once
// What an attacker (or a damaged disk) can leave at the name of one of the
// program's own files, and a way to run a read that might never end.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace kavo::test {

enum class Planted {
    nothing,
    fifo,
    link_to_dev_zero,
    link_to_regular_file,  // a link to "linked-<name>.target" beside it, holding `content`
    dangling_link,
    folder,
    oversized_file,  // `content` padded with spaces to one byte past `cap`
};

inline constexpr Planted EVERY_PLANTED[] = {Planted::fifo,          Planted::link_to_dev_zero, Planted::link_to_regular_file,
                                            Planted::dangling_link, Planted::folder,           Planted::oversized_file};

const char* name_of(Planted kind);
// Puts `kind` at `path`, creating its folder.
void plant(Planted kind, const std::filesystem::path& path, const std::string& content, std::uint64_t cap);

// Runs `read` on a thread of its own and answers its result, or nothing when
// it has not ended within `seconds` (the thread is then left behind).
template <class F>
auto within_seconds(int seconds, F read) -> std::optional<decltype(read())> {
    using R = decltype(read());
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    std::thread([promise, read]() mutable { promise->set_value(read()); }).detach();
    if (future.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) return std::nullopt;
    return future.get();
}

}  // namespace kavo::test
