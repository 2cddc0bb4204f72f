#pragma once
// One app per user without a session bus: the launch that holds the lock in
// the runtime folder is the app, and listens on a socket beside it; a later
// launch asks it there to show its window, and ends. Only a peer of the same
// user is heard, on either side.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/expected.h"

namespace kavo::shell::single_instance {

// The running app's side: the lock, and the thread that listens. Ending it
// (or the process) lets go of both.
class Listener {
public:
    virtual ~Listener() = default;
};

struct Claim {
    enum class Kind {
        instance,     // this launch is the app; `listener` holds the lock
        handed_over,  // the running app shows its window; this launch ends
        unanswered,   // an app holds the lock but did not answer in time
    };
    Kind kind;
    std::unique_ptr<Listener> listener;
};

// Takes the lock in `dir` (a private folder, made if missing), or hands this
// launch over to the app that holds it, trying for up to `limit` (the app
// may be starting, or ending). `on_show` runs on the listener's thread for
// each later launch. Fails with the reason when the folder, lock or socket
// cannot be had. `user` is whose peers are heard (tests name another).
Expected<Claim, std::string> claim(const std::filesystem::path& dir, std::function<void()> on_show,
                                   std::chrono::milliseconds limit, uid_t user = ::geteuid());

}  // namespace kavo::shell::single_instance
