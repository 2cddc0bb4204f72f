#include "base/runtime.h"

#include <algorithm>
#include <thread>

#include <asio/post.hpp>

namespace kavo::runtime {

asio::thread_pool& pool() {
    // Never destroyed: tasks still running at exit end with the process.
    // Streams and service calls hold their thread while they wait, so there
    // are more threads than cores: a few slow streams must not hold up every
    // other command and the watchers' timers.
    static auto* instance = new asio::thread_pool(std::max(16u, 2 * std::thread::hardware_concurrency()));
    return *instance;
}

void spawn(std::function<void()> task) { asio::post(pool(), std::move(task)); }

}  // namespace kavo::runtime
