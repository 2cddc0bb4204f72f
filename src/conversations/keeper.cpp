#include "conversations/keeper.h"

#include <algorithm>
#include <cerrno>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_write.h"
#include "base/own_file.h"
#include "log/log.h"

namespace kavo::conversations {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view LOG_TARGET = "kavo_lib::conversations";
// A log as large as its file (and at least this) is folded into the file.
constexpr std::uintmax_t LEAST_FOLDED_LOG = 1024 * 1024;
// The file holds three levels above a message's extra, and the store reads
// at most MAX_JSON_DEPTH.
constexpr int DEEPEST_EXTRA = MAX_JSON_DEPTH - 3;

Expected<Unit, StoreError> check_depth(const std::vector<Message>& messages) {
    for (const auto& m : messages)
        if (m.extra && json_depth(*m.extra) > DEEPEST_EXTRA)
            return unexpected(StoreError{false, "the conversation could not be read back: recursion limit exceeded"});
    return Unit{};
}

// The longest wait between two tries of a write that fails.
constexpr std::chrono::milliseconds LONGEST_RETRY = std::chrono::seconds(8);

std::error_code errno_code() { return {errno, std::system_category()}; }

// Writes all of `bytes` at the descriptor's end.
std::error_code write_all(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_code();
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

// Applies change-log lines to a conversation held whole.
void fold_lines(ConversationText& conversation, const std::string& lines) {
    constexpr std::string_view TOKEN = "pending";
    apply_change_log(change_log_start(TOKEN) + lines, TOKEN, conversation);
}

std::error_code store_code(const StoreError& error) {
    return error.code ? error.code : std::make_error_code(std::errc::io_error);
}

}  // namespace

std::string save_failure_reason(const std::error_code& error) {
    if (error == std::errc::no_space_on_device || error.value() == EDQUOT) return "full";
    if (error == std::errc::read_only_file_system) return "read_only";
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) return "permission";
    return "other";
}

Keeper::Keeper(fs::path data_dir, std::chrono::milliseconds delay, std::chrono::milliseconds retry)
    : data_dir_(std::move(data_dir)), delay_(delay), retry_(retry), next_retry_(retry), thread_([this] { run(); }) {}

void Keeper::on_save_state(std::function<void(const SaveState&)> listener) {
    std::lock_guard lock(listener_mutex_);
    listener_ = std::move(listener);
}

SaveState Keeper::save_state() const {
    std::lock_guard lock(mutex_);
    if (failing_.empty()) return {};
    return {true, save_failure_reason(last_failure_), last_failure_.message()};
}

void Keeper::tell_save_state() {
    const SaveState now = save_state();
    std::lock_guard lock(listener_mutex_);
    if (now == told_) return;
    told_ = now;
    if (listener_) listener_(now);
}

Keeper::~Keeper() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::optional<bool> Keeper::pending_base_locked(const std::string& id) const {
    if (auto it = pending_.find(id); it != pending_.end()) {
        if (it->second.whole) return true;
        if (it->second.remove) return false;
    }
    if (writing_whole_.count(id)) return true;
    return std::nullopt;
}

void Keeper::take_locked(const std::string& id, std::function<void(Pending&)> change) {
    const auto now = Clock::now();
    // A save of another conversation is a switch: what waits for the others
    // is written at once.
    for (auto& [other, pending] : pending_)
        if (other != id) pending.due = std::min(pending.due, now);
    auto [it, fresh] = pending_.try_emplace(id);
    if (fresh) it->second.due = now + delay_;
    // A change of one that failed tries it again soon.
    else if (it->second.failed) it->second.due = std::min(it->second.due, now + delay_);
    change(it->second);
}

void Keeper::requeue_locked(const std::string& id, Pending failed) {
    const auto due = Clock::now() + next_retry_;
    failed.failed = true;
    auto [it, fresh] = pending_.try_emplace(id);
    Pending& newer = it->second;
    if (fresh) {
        failed.due = due;
        newer = std::move(failed);
        return;
    }
    // A whole save or a removal taken meanwhile holds everything.
    if (newer.whole || newer.remove) return;
    if (failed.whole) fold_lines(*failed.whole, newer.changes);
    else failed.changes += newer.changes;
    failed.due = std::min(newer.due, due);
    newer = std::move(failed);
}

Expected<Unit, StoreError> Keeper::save(const Conversation& conversation) {
    auto path = conversation_path(data_dir_, conversation.id);
    if (!path) return unexpected(std::move(path.error()));
    if (auto deep = check_depth(conversation.messages); !deep) return deep;
    ConversationText text = conversation_text(conversation);
    {
        std::lock_guard lock(mutex_);
        take_locked(conversation.id, [&](Pending& p) {
            p.remove = false;
            p.whole = std::move(text);
            p.changes.clear();
        });
    }
    wake_.notify_all();
    return Unit{};
}

Expected<Unit, StoreError> Keeper::save_changes(const Changes& changes) {
    auto path = conversation_path(data_dir_, changes.head.id);
    if (!path) return unexpected(std::move(path.error()));
    if (auto deep = check_depth(changes.messages); !deep) return deep;
    std::string lines = change_lines(changes);
    const std::string& id = changes.head.id;
    std::optional<bool> known;
    {
        std::lock_guard lock(mutex_);
        known = pending_base_locked(id);
    }
    // Not known from what waits: the file says, read without the lock.
    std::error_code ec;
    const bool on_disk = known.has_value() || fs::is_regular_file(fs::symlink_status(*path, ec));
    {
        std::lock_guard lock(mutex_);
        // Removed or saved whole meanwhile: what waits now decides.
        const bool base = pending_base_locked(id).value_or(known.value_or(on_disk));
        if (!base) return unexpected(StoreError{true, "no saved conversation to change"});
        take_locked(id, [&](Pending& p) {
            if (p.whole) {
                // Folded into the whole conversation waiting to be written.
                ConversationText& whole = *p.whole;
                std::vector<MessageText> messages;
                for (const auto& m : changes.messages) messages.push_back({m.id, message_json(m), {}});
                apply_changes(whole, std::move(messages), changes.removed, changes.order);
                whole.head = changes.head;
            } else {
                p.changes += lines;
            }
        });
    }
    wake_.notify_all();
    return Unit{};
}

Expected<Unit, StoreError> Keeper::remove(std::string_view id) {
    auto path = conversation_path(data_dir_, id);
    if (!path) return unexpected(std::move(path.error()));
    {
        std::lock_guard lock(mutex_);
        take_locked(std::string(id), [](Pending& p) {
            p = Pending{true, std::nullopt, {}, p.due};
        });
    }
    wake_.notify_all();
    return Unit{};
}

template <class R>
R Keeper::on_thread(std::function<R()> work) {
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
    auto answer = task->get_future();
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back([task] { (*task)(); });
    }
    wake_.notify_all();
    return answer.get();
}

Expected<ConversationPieces, StoreError> Keeper::load(std::string_view id) {
    auto path = conversation_path(data_dir_, id);
    if (!path) return unexpected(std::move(path.error()));
    std::string key(id);
    return on_thread<Expected<ConversationPieces, StoreError>>([this, key]() -> Expected<ConversationPieces, StoreError> {
        // Loading another conversation is a switch: what waits for the others
        // is written right after the answer, which never waits for it (the
        // conversation's own waiting save is answered from memory below).
        {
            std::lock_guard lock(mutex_);
            const auto now = Clock::now();
            for (auto& [other, pending] : pending_)
                if (other != key) pending.due = std::min(pending.due, now);
        }
        // What could not be written yet is what the page saved.
        std::optional<Pending> held;
        {
            std::lock_guard lock(mutex_);
            if (auto it = pending_.find(key); it != pending_.end()) held = it->second;
        }
        if (held && held->whole) return write_conversation_pieces(*held->whole);
        if (held && held->remove) return unexpected(StoreError{true, "No such file or directory"});
        LogState found;
        auto conversation = load_conversation(data_dir_, key, &found);
        if (!conversation) {
            known_.erase(key);
            return unexpected(std::move(conversation.error()));
        }
        known_[key] = Known{conversation->change_log_id, false};
        if (auto error = settle_log(key, found, &*conversation))
            log::warn(LOG_TARGET, "could not set the change log of a conversation right: {}", error.message());
        if (held && !held->changes.empty()) fold_lines(*conversation, held->changes);
        return write_conversation_pieces(*conversation);
    });
}

ordered_json Keeper::list() {
    return on_thread<ordered_json>([this] {
        write_due(true);
        // What could not be written yet is listed as the page saved it.
        std::map<std::string, Head> held;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [id, pending] : pending_)
                if (pending.whole) held.emplace(id, pending.whole->head);
        }
        if (held.empty()) return list_conversation_summaries(data_dir_);
        std::vector<Head> heads;
        for (auto& scanned : scan_conversations(data_dir_))
            if (!held.count(scanned.head.id)) heads.push_back(std::move(scanned.head));
        for (auto& [id, head] : held) heads.push_back(std::move(head));
        std::stable_sort(heads.begin(), heads.end(), [](const Head& a, const Head& b) { return a.updated > b.updated; });
        ordered_json out = ordered_json::array();
        for (const auto& head : heads) {
            if (out.size() >= LISTED_CONVERSATIONS) break;
            out.push_back(write_summary(head));
        }
        return out;
    });
}

bool Keeper::flush(std::chrono::milliseconds bound) {
    auto done = std::make_shared<std::promise<void>>();
    auto written = done->get_future();
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back([this, done] {
            write_due(true);
            done->set_value();
        });
    }
    wake_.notify_all();
    if (bound == std::chrono::milliseconds::max()) {
        written.wait();
        return true;
    }
    return written.wait_for(bound) == std::future_status::ready;
}

void Keeper::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!jobs_.empty()) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
            continue;
        }
        auto next = Clock::time_point::max();
        for (const auto& [id, pending] : pending_) next = std::min(next, pending.due);
        if (stopping_) {
            lock.unlock();
            write_due(true);
            return;
        }
        if (next <= Clock::now()) {
            lock.unlock();
            write_due(false);
            lock.lock();
            continue;
        }
        if (next == Clock::time_point::max()) wake_.wait(lock);
        else wake_.wait_until(lock, next);
    }
}

void Keeper::write_due(bool all) {
    // Each once: one that fails waits for its retry, even in a flush.
    std::vector<std::string> ids;
    {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        for (const auto& [id, pending] : pending_)
            if (all || pending.due <= now) ids.push_back(id);
    }
    for (const auto& id : ids) {
        Pending pending;
        {
            std::lock_guard lock(mutex_);
            auto it = pending_.find(id);
            if (it == pending_.end()) continue;
            pending = std::move(it->second);
            pending_.erase(it);
            if (pending.whole) writing_whole_.insert(id);
        }
        const std::error_code error = write(id, pending);
        {
            std::lock_guard lock(mutex_);
            writing_whole_.erase(id);
            if (error) {
                failing_[id] = error;
                last_failure_ = error;
                requeue_locked(id, std::move(pending));
                next_retry_ = std::min<std::chrono::milliseconds>(next_retry_ * 2, std::max(LONGEST_RETRY, retry_));
            } else {
                failing_.erase(id);
                if (failing_.empty()) next_retry_ = retry_;
            }
        }
        tell_save_state();
    }
}

std::error_code Keeper::write(const std::string& id, Pending& pending) {
    if (pending.remove) {
        known_.erase(id);
        if (auto removed = remove_conversation(data_dir_, id); !removed)
            log::warn(LOG_TARGET, "could not remove a conversation: {}", removed.error().text);
        return {};
    }
    if (pending.whole) {
        pending.whole->change_log_id = new_change_log_id();
        if (auto written = write_conversation(data_dir_, *pending.whole); !written) {
            log::warn(LOG_TARGET, "could not save the conversation {}: {}; it is kept to be written again", id, written.error().text);
            known_.erase(id);
            return store_code(written.error());
        }
        // The log before it is gone: none follows the new file yet.
        known_[id] = Known{pending.whole->change_log_id, true};
        pending.whole.reset();
    }
    if (!pending.changes.empty()) {
        if (auto error = append_changes(id, pending.changes)) {
            log::warn(LOG_TARGET, "could not save the changes of the conversation {}: {}; they are kept to be written again", id,
                      error.message());
            return error;
        }
        pending.changes.clear();
    }
    return {};
}

std::error_code Keeper::settle_log(const std::string& id, const LogState& found, const ConversationText* loaded) {
    auto path = conversation_path(data_dir_, id);
    if (!path) return std::make_error_code(std::errc::invalid_argument);
    const fs::path log_path = changes_path(*path);
    switch (found.kind) {
        case LogState::Kind::none:
        case LogState::Kind::whole:
            break;
        case LogState::Kind::damaged: {
            auto aside = cut_log_back(log_path, found.whole_bytes);
            if (!aside) return aside.error();
            log::warn(LOG_TARGET, "left out {} byte(s) of the change log of conversation {} that did not read; kept aside as {}",
                      found.size - found.whole_bytes, id, aside->filename().string());
            break;
        }
        case LogState::Kind::unreadable: {
            // Nothing of it could be applied: the file is written again
            // without it, and it is kept for the user.
            std::optional<ConversationText> conversation;
            if (loaded) conversation = *loaded;
            else if (auto read = load_conversation(data_dir_, id)) conversation = std::move(*read);
            else return store_code(read.error());
            conversation->change_log_id = new_change_log_id();
            if (auto written = write_conversation(data_dir_, *conversation, OldLog::kept_aside); !written)
                return store_code(written.error());
            log::warn(LOG_TARGET, "left out {} byte(s) of the change log of conversation {}: {}; kept aside", found.size, id, found.error);
            known_[id] = Known{conversation->change_log_id, true};
            return {};
        }
    }
    if (auto it = known_.find(id); it != known_.end()) it->second.settled = true;
    return {};
}

std::error_code Keeper::append_changes(const std::string& id, const std::string& lines) {
    auto path = conversation_path(data_dir_, id);
    if (!path) return {};
    auto known = known_.find(id);
    if (known == known_.end()) {
        // The change log id the file names, read from its head.
        auto text = read_own_file(*path, CONVERSATION_FILE_MAX_BYTES);
        std::optional<HeadText> head;
        if (text) {
            if (auto read = read_head_text(*text)) head = std::move(*read);
        }
        if (!head) {
            // Nothing to continue: the next load answers why.
            log::warn(LOG_TARGET, "could not save the changes of a conversation: its file does not read; they are dropped");
            return {};
        }
        known = known_.emplace(id, Known{head->change_log_id, false}).first;
    }
    if (known->second.change_log_id.empty()) {
        // A file that names no log (one written before logs were kept): it
        // is written again, naming one, and the changes continue it.
        if (auto error = compact(id)) return error;
        known = known_.find(id);
        if (known == known_.end()) return {};
    }
    const fs::path log = changes_path(*path);
    if (!known->second.settled) {
        // Nothing is appended after a line that does not read.
        // Read for where its whole saves end; a head naming another
        // conversation does not read.
        ConversationText scratch;
        scratch.head.id = id;
        if (auto error = settle_log(id, apply_log_file(log, known->second.change_log_id, scratch), nullptr)) return error;
        known = known_.find(id);
        if (known == known_.end()) return {};
    }
    const std::string change_log_id = known->second.change_log_id;
    auto opened = open_log_for_append(log);
    if (!opened) return opened.error();
    const int fd = *opened;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        auto error = errno_code();
        ::close(fd);
        return error;
    }
    // A log that continues another file (one written again since) starts anew.
    const std::string start = change_log_start(change_log_id);
    std::string first(start.size(), '\0');
    const bool continues = ::pread(fd, first.data(), first.size(), 0) == static_cast<ssize_t>(first.size()) && first == start;
    off_t size = continues ? st.st_size : 0;
    std::error_code error;
    if (!continues && ::ftruncate(fd, 0) != 0) error = errno_code();
    if (!error) error = write_all(fd, continues ? lines : start + lines);
    if (!error && ::fdatasync(fd) != 0) error = errno_code();
    if (error) {
        // A write cut short is taken back, so that the next one follows a
        // whole save; when it cannot be, the log is read again first.
        if (::ftruncate(fd, size) != 0) known->second.settled = false;
        ::close(fd);
        return error;
    }
    ::close(fd);
    std::error_code ec;
    const auto log_size = static_cast<std::uintmax_t>(size) + (continues ? lines.size() : start.size() + lines.size());
    const auto file_size = fs::file_size(*path, ec);
    if (!ec && log_size >= std::max<std::uintmax_t>(LEAST_FOLDED_LOG, file_size)) {
        // The changes are in the log already: a fold that fails loses nothing.
        if (auto folded = compact(id)) log::warn(LOG_TARGET, "could not fold the changes of a conversation into its file: {}", folded.message());
    }
    return {};
}

// The file written again with its log folded in, naming a new log. A log
// that did not read whole is kept aside, never thrown away.
std::error_code Keeper::compact(const std::string& id) {
    LogState found;
    auto conversation = load_conversation(data_dir_, id, &found);
    if (!conversation) {
        known_.erase(id);
        log::warn(LOG_TARGET, "could not fold the changes of a conversation into its file: {}", conversation.error().text);
        return {};
    }
    const bool whole = found.kind == LogState::Kind::none || found.kind == LogState::Kind::whole;
    if (!whole)
        log::warn(LOG_TARGET, "left out {} byte(s) of the change log of conversation {}{}; kept aside", found.size - found.whole_bytes, id,
                  found.error.empty() ? std::string() : ": " + found.error);
    conversation->change_log_id = new_change_log_id();
    if (auto written = write_conversation(data_dir_, *conversation, whole ? OldLog::removed : OldLog::kept_aside); !written) {
        known_.erase(id);
        return store_code(written.error());
    }
    known_[id] = Known{conversation->change_log_id, true};
    return {};
}

}  // namespace kavo::conversations
