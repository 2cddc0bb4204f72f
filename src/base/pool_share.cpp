/*
 * Lets at most `limit_` tasks occupy the pool at once: a post takes a free place or queues, and a
 * task that ends hands its place to the oldest one waiting.
 */
#include "base/pool_share.h"

#include <utility>

#include <asio/post.hpp>

namespace kavo {

PoolShare::PoolShare(asio::thread_pool& pool, std::size_t limit) : pool_(pool), limit_(limit == 0 ? 1 : limit) {}

void PoolShare::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (running_ >= limit_) {
            waiting_.push_back(std::move(task));
            return;
        }
        ++running_;
    }
    start(std::move(task));
}

void PoolShare::start(std::function<void()> task) {
    // Captures a bare `this`, so the share must outlive its tasks.
    asio::post(pool_, [this, task = std::move(task)] {
        // A task answers its own failures; its place is handed on whatever happens.
        try {
            task();
        } catch (...) {
        }
        finished();
    });
}

void PoolShare::finished() {
    std::function<void()> next;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
            --running_;
            return;
        }
        // running_ is left alone: the place passes on, it is not freed.
        next = std::move(waiting_.front());
        waiting_.pop_front();
    }
    start(std::move(next));
}

}  // namespace kavo
