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
#include <system_error>
#include <thread>

#include "base/expected.h"
#include "base/json.h"
#include "conversations/change_log.h"
#include "conversations/conversation_text.h"
#include "conversations/store.h"

namespace kavo::conversations {

// Whether the saves are landing: while one cannot be written, why, in the
// words the window picks its text by ("full", "read_only", "permission",
// "other") and the system's text.
struct SaveState {
    bool failing = false;
    std::string reason;
    std::string detail;
    bool operator==(const SaveState&) const = default;
};
std::string save_failure_reason(const std::error_code& error);

class Keeper {
public:
    // A write that failed is tried again after `retry`, then after twice as
    // long, up to LONGEST_RETRY.
    explicit Keeper(std::filesystem::path data_dir, std::chrono::milliseconds delay = std::chrono::seconds(2),
                    std::chrono::milliseconds retry = std::chrono::seconds(1));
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

    // The conversation as JSON text (the load answer), in pieces that keep
    // the file's text its messages are read from. A file that does not read
    // is kept aside under another name, never deleted, and its error
    // answered.
    Expected<ConversationPieces, StoreError> load(std::string_view id);
    // The 30 newest as summaries.
    ordered_json list();
    // Writes everything pending now and waits until it is written, at most
    // `bound`; false when the writing had not ended by then.
    bool flush(std::chrono::milliseconds bound = std::chrono::milliseconds::max());

    // Told on the keeper's thread whenever the state changes.
    void on_save_state(std::function<void(const SaveState&)> listener);
    SaveState save_state() const;

private:
    struct Pending {
        bool remove = false;
        std::optional<ConversationText> whole;
        std::string changes;  // change-log lines, in order
        std::chrono::steady_clock::time_point due;
        bool failed = false;  // written before, in vain
    };
    // What the keeper's thread knows of a conversation's files.
    struct Known {
        std::string change_log_id;  // the log the file names
        bool settled = false; // its log reads to its end (or is none)
    };

    // On the keeper's thread.
    void run();
    template <class R>
    R on_thread(std::function<R()> work);
    // What could not be written stays in `pending`; the error is answered.
    std::error_code write(const std::string& id, Pending& pending);
    void write_due(bool all);
    std::error_code append_changes(const std::string& id, const std::string& lines);
    std::error_code compact(const std::string& id);
    std::error_code settle_log(const std::string& id, const LogState& log, const ConversationText* loaded);
    void tell_save_state();

    // On the caller's thread, under the lock: whether the conversation has a
    // file once what waits for it is written (true: a whole save waits or is
    // being written; false: a removal waits); none when nothing says.
    std::optional<bool> pending_base_locked(const std::string& id) const;
    void take_locked(const std::string& id, std::function<void(Pending&)> change);
    // A write that failed waits again, before what was taken meanwhile.
    void requeue_locked(const std::string& id, Pending failed);

    const std::filesystem::path data_dir_;
    const std::chrono::milliseconds delay_;
    const std::chrono::milliseconds retry_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, Pending> pending_;
    // Conversations whose whole form is being written now.
    std::set<std::string> writing_whole_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    // Conversations whose last write failed, with its error; the next retry's wait.
    std::map<std::string, std::error_code> failing_;
    std::error_code last_failure_;
    std::chrono::milliseconds next_retry_;

    std::mutex listener_mutex_;
    std::function<void(const SaveState&)> listener_;
    SaveState told_;

    // The keeper's thread alone.
    std::map<std::string, Known> known_;
    std::thread thread_;
};

}  // namespace kavo::conversations
