#pragma once
// Where the live follower of the agents' sessions lives while it exists.
#include <memory>
#include <mutex>

namespace kavo {

class Follower;

// A lock around an optional Follower, reached through a shared handle
// (AppState's `follower`); the file watcher's callback holds a second handle.
struct FollowerSlot {
    std::mutex mutex;
    std::shared_ptr<Follower> follower;  // empty: nothing is followed
};

// Empties the slot. The Follower is dropped (which ends its watcher) only
// after the slot's lock is released; an empty slot logs nothing.
void stop_following(FollowerSlot& slot);

}  // namespace kavo
