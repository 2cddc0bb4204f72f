#pragma once
// Where the live follower of the agents' sessions lives while it exists.
#include <memory>

#include "base/guarded.h"

namespace kavo::state {

// The live follower as this layer knows it: something to keep and to drop.
// The sessions layer's Follower is the one kind, and reads its own fields
// through the slot's lock.
class LiveFollower {
public:
    virtual ~LiveFollower() = default;
};

// A lock around an optional Follower (empty: nothing is followed), reached
// through a shared handle (AppState's `follower`); the file watcher's
// callback reaches it too. The Follower's fields are reached only through
// the held lock.
class FollowerSlot : public Guarded<std::shared_ptr<LiveFollower>> {
public:
    FollowerSlot() = default;
    // Takes the Follower out under the lock before dropping it, so that a
    // watcher callback still waiting for the lock finds the slot empty.
    ~FollowerSlot();
};

// Empties the slot. The Follower is dropped (which ends its watcher) only
// after the slot's lock is released; an empty slot logs nothing.
void stop_following(FollowerSlot& slot);

}  // namespace kavo::state
