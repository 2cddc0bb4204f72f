#include "state/follower_slot.h"

#include <utility>

#include "logging/log.h"

namespace kavo {

FollowerSlot::~FollowerSlot() {
    std::shared_ptr<sessions::Follower> taken;
    {
        std::lock_guard lock(mutex);
        taken = std::exchange(follower, nullptr);
    }
}

void stop_following(FollowerSlot& slot) {
    std::shared_ptr<sessions::Follower> taken;
    {
        std::lock_guard lock(slot.mutex);
        taken = std::exchange(slot.follower, nullptr);
    }
    if (!taken) return;
    log::info("kavo_lib::background::session_watch", "sessions: following stopped");
    taken.reset();
}

}  // namespace kavo
