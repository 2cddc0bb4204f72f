#pragma once
// One app per user, with a session bus or without: the launch that holds the
// lock in the guard's folders is the app, and listens on a socket beside
// each; a later launch asks it there to show its window, and ends. Only a
// peer of the same user is heard, on either side.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The folders the guard is kept in, in the order it is taken: the app's
// folder in `runtime` ($XDG_RUNTIME_DIR) when that folder is the user's own
// and closed to others' writes, then `own` in every case (a private folder
// of the user's, named for this computer), which a launch whose environment
// names no runtime folder, or another (su, ssh), finds too.
struct Places {
    std::vector<std::filesystem::path> folders;
    // Why the runtime folder is not used, when it is set but not used.
    std::optional<std::string> runtime_passed_over;
};
Places guard_places(const char* runtime, const std::optional<std::filesystem::path>& own, std::string_view app_id,
                    uid_t user = ::geteuid());

// Takes the guard in each of `folders` in turn. This launch is the app
// (`instance`, holding every lock it took) when it took the guard in one
// folder at least and found no app in any; as soon as a folder's lock is an
// app's, it hands over (or that app did not answer). A folder that cannot
// be used is passed over, its reason in `passed_over`. Fails, with every
// folder's reason, when none could be used.
struct Guard {
    Claim claim;
    std::vector<std::string> passed_over;
};
Expected<Guard, std::string> claim_each(const std::vector<std::filesystem::path>& folders, std::function<void()> on_show,
                                        std::chrono::milliseconds limit, uid_t user = ::geteuid());

}  // namespace kavo::shell::single_instance
