#include "runtime.h"

#include <algorithm>
#include <thread>

#include <asio/post.hpp>

namespace kavo::runtime {

asio::thread_pool& pool() {
    // Never destroyed: tasks still running at exit end with the process.
    static auto* instance = new asio::thread_pool(std::max(4u, std::thread::hardware_concurrency()));
    return *instance;
}

void spawn(std::function<void()> task) { asio::post(pool(), std::move(task)); }

}  // namespace kavo::runtime
