#include "conversations/keeper.h"

#include <cerrno>
#include <future>

#include <fcntl.h>
#include <unistd.h>

#include "base/atomic_write.h"
#include "base/own_file.h"
#include "log/log.h"

namespace kavo::conversations {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kTarget = "kavo_lib::conversations";
// A log as large as its file (and at least this) is folded into the file.
constexpr std::uintmax_t kLeastFoldedLog = 1024 * 1024;
// The file holds three levels above a message's extra, and the store reads
// at most max_json_depth.
constexpr int kDeepestExtra = max_json_depth - 3;

Expected<Unit, StoreError> check_depth(const std::vector<Message>& messages) {
    for (const auto& m : messages)
        if (m.extra && json_depth(*m.extra) > kDeepestExtra)
            return unexpected(StoreError{false, "the conversation could not be read back: recursion limit exceeded"});
    return Unit{};
}

// Appends `bytes` to the log and makes them durable; the log is created
// (owner only) when missing, and never followed when it is a link.
std::error_code append_to(const fs::path& log, std::string_view bytes, bool truncate) {
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
    int fd = ::open(log.c_str(), flags, 0600);
    if (fd < 0) return {errno, std::system_category()};
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return {error, std::system_category()};
        }
        written += static_cast<std::size_t>(n);
    }
    int error = ::fdatasync(fd) != 0 ? errno : 0;
    ::close(fd);
    return error ? std::error_code(error, std::system_category()) : std::error_code();
}

}  // namespace

Keeper::Keeper(fs::path data_dir, std::chrono::milliseconds delay)
    : data_dir_(std::move(data_dir)), delay_(delay), thread_([this] { run(); }) {}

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
    change(it->second);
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
                for (const auto& m : changes.messages) messages.push_back({m.id, message_json(m)});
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

Expected<std::string, StoreError> Keeper::load(std::string_view id) {
    auto path = conversation_path(data_dir_, id);
    if (!path) return unexpected(std::move(path.error()));
    std::string key(id);
    return on_thread<Expected<std::string, StoreError>>([this, key]() -> Expected<std::string, StoreError> {
        // Loading another conversation is a switch: everything saved lands first.
        write_due(true);
        std::string file_text;
        auto conversation = load_conversation(data_dir_, key, &file_text);
        if (!conversation) {
            tokens_.erase(key);
            return unexpected(std::move(conversation.error()));
        }
        tokens_[key] = conversation->change_log_id;
        // The answer, about the file's size, goes where the file was read.
        return write_conversation_text(*conversation, false, std::move(file_text));
    });
}

ordered_json Keeper::list() {
    return on_thread<ordered_json>([this] {
        write_due(true);
        return list_conversation_summaries(data_dir_);
    });
}

void Keeper::flush() {
    on_thread<Unit>([this] {
        write_due(true);
        return Unit{};
    });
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
    for (;;) {
        std::string id;
        Pending pending;
        {
            std::lock_guard lock(mutex_);
            auto it = pending_.begin();
            const auto now = Clock::now();
            while (it != pending_.end() && !all && it->second.due > now) ++it;
            if (it == pending_.end()) return;
            id = it->first;
            pending = std::move(it->second);
            pending_.erase(it);
            if (pending.whole) writing_whole_.insert(id);
        }
        write(id, std::move(pending));
        std::lock_guard lock(mutex_);
        writing_whole_.erase(id);
    }
}

void Keeper::write(const std::string& id, Pending pending) {
    if (pending.remove) {
        tokens_.erase(id);
        if (auto removed = remove_conversation(data_dir_, id); !removed)
            log::warn(kTarget, "could not remove a conversation: {}", removed.error().text);
        return;
    }
    if (pending.whole) {
        pending.whole->change_log_id = new_change_log_id();
        if (auto written = write_conversation(data_dir_, *pending.whole); !written) {
            log::warn(kTarget, "could not save the conversation: {}", written.error().text);
            tokens_.erase(id);
            return;
        }
        tokens_[id] = pending.whole->change_log_id;
    }
    if (!pending.changes.empty()) append_changes(id, pending.changes);
}

void Keeper::append_changes(const std::string& id, const std::string& lines) {
    auto path = conversation_path(data_dir_, id);
    if (!path) return;
    auto token = tokens_.find(id);
    if (token == tokens_.end()) {
        // The file's token, read from its head.
        auto text = read_own_file(*path, kConversationFileMaxBytes);
        std::optional<HeadText> head;
        if (text) {
            if (auto read = read_head_text(*text)) head = std::move(*read);
        }
        if (!head) {
            log::warn(kTarget, "could not save the changes of a conversation: its file does not read; they are dropped");
            return;
        }
        token = tokens_.emplace(id, head->change_log_id).first;
    }
    if (token->second.empty()) {
        // A file that names no log (one written before logs were kept): it
        // is written again, naming one, and the changes continue it.
        compact(id);
        token = tokens_.find(id);
        if (token == tokens_.end()) return;
    }
    const fs::path log = changes_path(*path);
    // A log that continues another file (one written again since) starts anew.
    const std::string start = change_log_start(token->second);
    const bool continues = change_log_start_of(log).rfind(start, 0) == 0;
    std::string bytes = continues ? lines : start + lines;
    if (auto error = append_to(log, bytes, !continues)) {
        log::warn(kTarget, "could not save the changes of a conversation: {}", error.message());
        return;
    }
    std::error_code ec;
    const auto log_size = fs::file_size(log, ec);
    const auto file_size = fs::file_size(*path, ec);
    if (!ec && log_size >= std::max<std::uintmax_t>(kLeastFoldedLog, file_size)) compact(id);
}

// The file written again with its log folded in, naming a new log.
void Keeper::compact(const std::string& id) {
    auto conversation = load_conversation(data_dir_, id);
    if (!conversation) {
        tokens_.erase(id);
        log::warn(kTarget, "could not fold the changes of a conversation into its file: {}", conversation.error().text);
        return;
    }
    conversation->change_log_id = new_change_log_id();
    if (auto written = write_conversation(data_dir_, *conversation); !written) {
        tokens_.erase(id);
        log::warn(kTarget, "could not fold the changes of a conversation into its file: {}", written.error().text);
        return;
    }
    tokens_[id] = conversation->change_log_id;
}

}  // namespace kavo::conversations
