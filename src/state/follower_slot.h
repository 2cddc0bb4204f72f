#pragma once
// Where the live follower of the agents' sessions lives while it exists.
#include <memory>
#include <mutex>

namespace kavo {

namespace sessions {
class Follower;
}

// A lock around an optional Follower, reached through a shared handle
// (AppState's `follower`); the file watcher's callback reaches it too.
struct FollowerSlot {
    FollowerSlot() = default;
    FollowerSlot(const FollowerSlot&) = delete;
    FollowerSlot& operator=(const FollowerSlot&) = delete;
    // Takes the Follower out under the lock before dropping it, so that a
    // watcher callback still waiting for the lock finds the slot empty.
    ~FollowerSlot();

    std::mutex mutex;
    std::shared_ptr<sessions::Follower> follower;  // empty: nothing is followed
};

// Empties the slot. The Follower is dropped (which ends its watcher) only
// after the slot's lock is released; an empty slot logs nothing.
void stop_following(FollowerSlot& slot);

}  // namespace kavo
