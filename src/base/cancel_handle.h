#pragma once
// The cancel flag and waker of one running translation.
#include <atomic>
#include <functional>
#include <mutex>

namespace kavo {

class CancelHandle {
public:
    // Sets the flag and wakes the transfer, which then stops at once.
    void cancel() {
        cancelled_.store(true);
        std::function<void()> wake;
        {
            std::lock_guard lock(mutex_);
            wake = waker_;
        }
        if (wake) wake();
    }
    bool cancelled() const { return cancelled_.load(); }

    // The transfer registers how to wake it; a handle already cancelled wakes at once.
    void set_waker(std::function<void()> waker) {
        {
            std::lock_guard lock(mutex_);
            waker_ = std::move(waker);
        }
        if (cancelled_.load()) cancel();
    }
    void clear_waker() {
        std::lock_guard lock(mutex_);
        waker_ = nullptr;
    }

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::function<void()> waker_;
};

}  // namespace kavo
