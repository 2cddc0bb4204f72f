/*
 * Checks that a SerialWorker runs its tasks one after another on its own thread, that posting does
 * not wait for them, and that a task that throws does not stop the next.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/serial_worker.h"

namespace kavo {
namespace {

TEST(SerialWorker, RunsTasksInTheOrderPostedOnAThreadOfItsOwn) {
    // Declared outside the block so that it outlives the worker. It needs no lock: one thread
    // fills it, and the test reads it only after the worker's destructor has seen the queued tasks
    // through.
    std::vector<int> order;
    std::promise<std::thread::id> ran_on;
    {
        SerialWorker worker;
        // A slow first task does not let a later one pass it.
        worker.post([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            order.push_back(0);
        });
        for (int i = 1; i < 100; ++i) worker.post([&order, i] { order.push_back(i); });
        worker.post([&] { ran_on.set_value(std::this_thread::get_id()); });
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_NE(ran_on.get_future().get(), std::this_thread::get_id());
}

TEST(SerialWorker, APostReturnsWhileTheWorkerIsBusy) {
    SerialWorker worker;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> second_ran{false};
    // Holds the worker's thread until the release, so the second task cannot have run when it is
    // checked. If post waited for its task, the test would be stuck here.
    worker.post([released] { released.wait(); });
    worker.post([&] { second_ran = true; });
    EXPECT_FALSE(second_ran.load());
    release.set_value();
    std::promise<void> done;
    // Posted last, so once it has run, the second task must have run before it.
    worker.post([&] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(second_ran.load());
}

TEST(SerialWorker, ATaskThatThrowsDoesNotEndTheWorker) {
    SerialWorker worker;
    // An exception that leaves a thread's function ends the whole program, so the worker has to
    // catch it around the task.
    worker.post([] { throw std::runtime_error("boom"); });
    std::promise<void> done;
    worker.post([&] { done.set_value(); });
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace kavo
