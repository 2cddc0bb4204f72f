#pragma once
// Work posted to the GTK main loop from any thread, run strictly in the order
// posted. One idle source drains the queue, so a burst of posts is one wake-up.
#include <deque>
#include <functional>
#include <mutex>

namespace kavo::gtk_shell {

class MainQueue {
public:
    void post(std::function<void()> task);

private:
    static int drain(void* self);
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool scheduled_ = false;
};

MainQueue& main_queue();

}  // namespace kavo::gtk_shell
