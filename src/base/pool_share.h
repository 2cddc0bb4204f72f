#pragma once
// A share of a thread pool for tasks of one kind that may each hold a thread
// for long (a stream the service keeps open, or never starts): at most
// `limit` of them run at once, and the others wait in order, holding no
// thread, until one of their kind ends. However many of them wait, the rest
// of the pool stays free for other work.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include <asio/thread_pool.hpp>

namespace kavo {

class PoolShare {
public:
    PoolShare(asio::thread_pool& pool, std::size_t limit);
    PoolShare(const PoolShare&) = delete;
    PoolShare& operator=(const PoolShare&) = delete;

    void post(std::function<void()> task);

private:
    void start(std::function<void()> task);
    void finished();

    asio::thread_pool& pool_;
    const std::size_t limit_;
    std::mutex mutex_;
    std::size_t running_ = 0;
    std::deque<std::function<void()>> waiting_;
};

}  // namespace kavo
