#include "gtk_shell/main_queue.h"

#include <glib.h>

namespace kavo::gtk_shell {

void MainQueue::post(std::function<void()> task) {
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        schedule = !scheduled_;
        scheduled_ = true;
    }
    // Always through a source, never run in place: posting from the main
    // thread must not jump ahead of what is already queued.
    if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
}

int MainQueue::drain(void* self_ptr) {
    auto* self = static_cast<MainQueue*>(self_ptr);
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(self->mutex_);
            if (self->tasks_.empty()) {
                self->scheduled_ = false;
                return G_SOURCE_REMOVE;
            }
            task = std::move(self->tasks_.front());
            self->tasks_.pop_front();
        }
        task();
    }
}

MainQueue& main_queue() {
    static auto* queue = new MainQueue();
    return *queue;
}

}  // namespace kavo::gtk_shell
