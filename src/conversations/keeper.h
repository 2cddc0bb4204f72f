#pragma once
// Keeps the saved conversations on disk without holding up the page's calls:
// a save is taken at once and written by the keeper's own thread, at most
// `delay` later, at once when another conversation is saved or loaded, and
// whenever flush() is called (at quit). One write per conversation carries
// everything saved for it since the last: the latest whole conversation, and
// the changes after it appended to its change log in one write. Loads and
// listings run on the same thread after what was saved before them, so they
// always see it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "base/expected.h"
#include "base/json.h"
#include "conversations/change_log.h"
#include "conversations/store.h"

namespace kavo::conversations {

class Keeper {
public:
    explicit Keeper(std::filesystem::path data_dir, std::chrono::milliseconds delay = std::chrono::seconds(2));
    // Writes what is pending, then ends its thread.
    ~Keeper();
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // Taken for writing; fails only on an invalid id or a conversation that
    // could not be loaded again (too deep).
    Expected<Unit, StoreError> save(const Conversation& conversation);
    // "missing" when there is no saved conversation to change.
    Expected<Unit, StoreError> save_changes(const Changes& changes);
    Expected<Unit, StoreError> remove(std::string_view id);

    // The conversation as JSON text (the load answer). A file that does not
    // read is kept aside under another name, never deleted, and its error
    // answered.
    Expected<std::string, StoreError> load(std::string_view id);
    // The 30 newest as summaries.
    ordered_json list();
    // Writes everything pending now and waits until it is written.
    void flush();

private:
    struct Pending {
        bool remove = false;
        std::optional<ConversationText> whole;
        std::string changes;  // change-log lines, in order
        std::chrono::steady_clock::time_point due;
    };

    // On the keeper's thread.
    void run();
    template <class R>
    R on_thread(std::function<R()> work);
    void write(const std::string& id, Pending pending);
    void write_due(bool all);
    void append_changes(const std::string& id, const std::string& lines);
    void compact(const std::string& id);

    // On the caller's thread, under the lock: whether the conversation has a
    // file once what waits for it is written (true: a whole save waits or is
    // being written; false: a removal waits); none when nothing says.
    std::optional<bool> pending_base_locked(const std::string& id) const;
    void take_locked(const std::string& id, std::function<void(Pending&)> change);

    const std::filesystem::path data_dir_;
    const std::chrono::milliseconds delay_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, Pending> pending_;
    // Conversations whose whole form is being written now.
    std::set<std::string> writing_whole_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;

    // The keeper's thread alone: the token each file names, as last seen.
    std::map<std::string, std::string> tokens_;
    std::thread thread_;
};

}  // namespace kavo::conversations
