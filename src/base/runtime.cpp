#include "base/runtime.h"

#include <algorithm>
#include <thread>

#include <asio/post.hpp>

#include "base/pool_share.h"

namespace kavo::runtime {

// Neither pool is ever destroyed: tasks still running at exit end with the process.

asio::thread_pool& pool() {
    static auto* instance = new asio::thread_pool(std::max(8u, std::thread::hardware_concurrency()));
    return *instance;
}

void spawn(std::function<void()> task) { asio::post(pool(), std::move(task)); }

asio::thread_pool& network_pool() {
    // Its threads mostly wait: as many as the calls that may wait at once,
    // whatever the number of cores. Past that, a call waits for a thread,
    // never for local work.
    static auto* instance = new asio::thread_pool(NETWORK_THREADS);
    return *instance;
}

void spawn_network(std::function<void()> task) { asio::post(network_pool(), std::move(task)); }

void spawn_stream(std::function<void()> task) {
    static auto* share = new PoolShare(network_pool(), STREAM_THREADS);
    share->post(std::move(task));
}

}  // namespace kavo::runtime
