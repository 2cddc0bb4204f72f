/*
 * Empties the follower's slot by swapping in null under the lock, then drops the follower outside
 * it.
 */
#include "state/follower_slot.h"

#include <utility>

#include "log/log.h"

namespace kavo::state {
namespace {

// The temporary guard ends with this statement, so the caller drops the returned pointer unlocked.
std::shared_ptr<LiveFollower> take_out(FollowerSlot& slot) { return std::exchange(*slot.lock(), nullptr); }

}  // namespace

FollowerSlot::~FollowerSlot() { take_out(*this); }

void stop_following(FollowerSlot& slot) {
    std::shared_ptr<LiveFollower> taken = take_out(slot);
    if (!taken) return;
    log::info("kavo_lib::background::session_watch", "sessions: following stopped");
    taken.reset();
}

}  // namespace kavo::state
