/*
 * Checks that a PoolShare runs its tasks on a thread pool used by others too, takes no more than
 * its share of the threads, and queues the rest in order. Promises hold tasks back until a test
 * lets them go, so the share stays full as long as the test needs. Joining the pool then waits for
 * the queued tasks as well.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <vector>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <gtest/gtest.h>

#include "base/pool_share.h"

namespace kavo {
namespace {

// Limits the waits for a sign from another task, so that one that never runs fails the test.
constexpr auto WAIT = std::chrono::seconds(10);

// Tasks of the share that never end on their own, as a stalled stream.
struct Held {
    std::promise<void> release;
    // Shared because several tasks wait for the one release. It must stay below release, from
    // which it is initialized.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    std::function<void()> task() {
        return [this] {
            ++started;
            released.wait();
        };
    }
};

TEST(PoolShare, TakesNoMoreThanItsShareAndLeavesTheRestOfThePoolFree) {
    asio::thread_pool pool(3);
    PoolShare share(pool, 2);
    Held held;
    for (int i = 0; i < 5; ++i) share.post(held.task());
    // Other work still finds a thread while the share is full.
    std::promise<void> other;
    // With three threads and a share of two, one thread is left for this. If the share took all
    // three, this would wait for a release that comes only later.
    asio::post(pool, [&] { other.set_value(); });
    ASSERT_EQ(other.get_future().wait_for(WAIT), std::future_status::ready);
    EXPECT_EQ(held.started.load(), 2);
    held.release.set_value();
    pool.join();
    EXPECT_EQ(held.started.load(), 5);
}

TEST(PoolShare, RunsWaitingTasksInTheOrderPostedAsPlacesFree) {
    asio::thread_pool pool(4);
    PoolShare share(pool, 1);
    std::vector<int> order;
    std::mutex mutex;
    std::promise<void> first_may_end;
    auto first_ends = first_may_end.get_future().share();
    share.post([&, first_ends] {
        first_ends.wait();
        std::lock_guard lock(mutex);
        order.push_back(0);
    });
    // The place is still held by the first task, so these all have to queue. The mutex guards the
    // vector but gives no order; that comes from the share alone.
    for (int i = 1; i < 6; ++i)
        share.post([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
        });
    first_may_end.set_value();
    pool.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(PoolShare, ATaskThatThrowsGivesItsPlaceOn) {
    asio::thread_pool pool(2);
    PoolShare share(pool, 1);
    share.post([] { throw std::runtime_error("boom"); });
    std::promise<void> done;
    // The single place is free for this task only if the throwing one handed it on.
    share.post([&] { done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(WAIT), std::future_status::ready);
    pool.join();
}

}  // namespace
}  // namespace kavo
