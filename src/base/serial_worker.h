#pragma once
// One thread of its own that runs the tasks posted to it one at a time, in
// the order posted; for work that must keep its order but not hold the
// thread that posts it.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kavo {

class SerialWorker {
public:
    SerialWorker();
    // Runs what is queued, then ends its thread.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> task);

private:
    void run();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kavo
