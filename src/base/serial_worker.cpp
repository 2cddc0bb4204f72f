/*
 * Runs queued tasks on one thread, outside the lock, so a task may post another.
 */
#include "base/serial_worker.h"

namespace kavo {

// thread_ is declared last, so the members run() uses exist before it starts.
SerialWorker::SerialWorker() : thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialWorker::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialWorker::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // Empty here means stopping_ is set; testing the queue, not the flag, runs what is
            // still queued first.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // A task answers its own failures; none may end the worker.
        try {
            task();
        } catch (...) {
        }
    }
}

}  // namespace kavo
