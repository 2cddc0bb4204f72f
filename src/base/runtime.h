#pragma once
// The asynchronous runtime: one thread pool for command tasks and background
// work, with timers on the same executor.
#include <functional>

#include <asio/thread_pool.hpp>

namespace kavo::runtime {

asio::thread_pool& pool();
void spawn(std::function<void()> task);

}  // namespace kavo::runtime
