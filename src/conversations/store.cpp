#include "conversations/store.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/atomic_write.h"
#include "base/own_file.h"
#include "conversations/change_log.h"
#include "log/log.h"

namespace kavo::conversations {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "kavo_lib::conversations";

StoreError from_error_code(const std::error_code& ec) {
    return {ec == std::errc::no_such_file_or_directory, ec.message()};
}

bool valid_id(std::string_view id) {
    if (id.empty() || id.size() > CONVERSATION_ID_MAX) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// The text after the last "." of a name that does not begin with that ".".
bool has_json_extension(const std::string& name) {
    auto dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && name.compare(dot + 1, std::string::npos, "json") == 0;
}

StoreError from_own_file_error(const OwnFileError& error) {
    return {error.fault == OwnFileFault::missing, error.text()};
}

// The head after the change log's last save, when the log is the one
// `change_log_id` names and holds conversation `id`; read from its last
// bytes (all of it when they hold no whole head line, as after a reply of
// megabytes).
std::optional<Head> change_log_head(const fs::path& log, std::string_view change_log_id, std::string_view id) {
    const std::string start = change_log_start_of(log);
    if (start.empty() || start.rfind(change_log_start(change_log_id), 0) != 0) return std::nullopt;
    constexpr std::uint64_t kTail = 64 * 1024;
    auto tail = read_own_file_tail(log, kTail);
    if (!tail) return std::nullopt;
    auto head = last_head(*tail, id);
    if (!head && tail->size() >= kTail) {
        auto whole = read_own_file(log, kConversationFileMaxBytes);
        if (whole) head = last_head(*whole, id);
    }
    return head;
}

}  // namespace

// The first bytes of a change log, which name the file it continues; under
// the own-file rules (no link followed, nothing but a regular file read).
std::string change_log_start_of(const fs::path& log) {
    int fd = ::open(log.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[128];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) out.assign(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

void keep_aside(const fs::path& file) {
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = file;
        aside += n == 1 ? std::string(".damaged") : fmt::format(".damaged-{}", n);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(aside, ec))) continue;
        fs::rename(file, aside, ec);
        if (ec) log::warn(kTarget, "could not keep a damaged conversation aside: {}", ec.message());
        else log::warn(kTarget, "kept a damaged conversation aside as {}", aside.filename().string());
        return;
    }
}

void remove_beyond_kept(const fs::path& data_dir, const fs::path& just_saved) {
    const fs::path folder = conversations_folder(data_dir);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    std::size_t entries = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        ++entries;
        if (ec) break;
    }
    if (entries <= KEPT_CONVERSATIONS) return;

    // The conversation just saved always stays, whatever its "updated" says;
    // the newest others fill the rest of the kept places.
    std::size_t kept = 1;
    std::vector<fs::path> selected;
    for (const auto& scanned : scan_conversations(data_dir)) {
        if (scanned.path == just_saved) continue;
        if (kept < KEPT_CONVERSATIONS) {
            ++kept;
            continue;
        }
        selected.push_back(scanned.path);
    }
    for (const auto& path : selected) {
        std::error_code remove_error;
        if (!fs::remove(path, remove_error) && remove_error)
            log::warn(kTarget, "could not remove an old conversation: {}", remove_error.message());
        fs::remove(changes_path(path), remove_error);
    }
    log::info(kTarget, "removed {} conversation(s) beyond the {} kept", selected.size(), KEPT_CONVERSATIONS);
}

commands::CommandError storage_error(const StoreError& error) {
    return commands::command_error(error.not_found ? "missing" : "storage", error.text);
}

fs::path conversations_folder(const fs::path& data_dir) { return data_dir / "conversations"; }

Expected<fs::path, StoreError> conversation_path(const fs::path& data_dir, std::string_view id) {
    if (!valid_id(id)) return unexpected(StoreError{false, "invalid conversation id"});
    return conversations_folder(data_dir) / (std::string(id) + ".json");
}

std::vector<ScannedHead> scan_conversations(const fs::path& data_dir) {
    std::vector<ScannedHead> heads;
    std::error_code ec;
    fs::directory_iterator it(conversations_folder(data_dir), ec);
    if (ec) return heads;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path path = it->path();
        if (!has_json_extension(path.filename().string())) continue;
        auto text = read_own_file(path, kConversationFileMaxBytes);
        if (!text) {
            if (text.error().planted())
                log::warn(kTarget, "listing conversations: {}: {}; skipped", path.filename().string(), text.error().text());
            continue;
        }
        auto head = read_head_text(*text);
        if (!head) continue;
        if (!head->change_log_id.empty()) {
            if (auto later = change_log_head(changes_path(path), head->change_log_id, head->head.id)) head->head = std::move(*later);
        }
        heads.push_back({std::move(head->head), path});
    }
    std::stable_sort(heads.begin(), heads.end(),
                     [](const ScannedHead& a, const ScannedHead& b) { return a.head.updated > b.head.updated; });
    return heads;
}

ordered_json list_conversation_summaries(const fs::path& data_dir) {
    ordered_json out = ordered_json::array();
    for (const auto& scanned : scan_conversations(data_dir)) {
        if (out.size() >= LISTED_CONVERSATIONS) break;
        out.push_back(write_summary(scanned.head));
    }
    return out;
}

fs::path changes_path(const fs::path& file) {
    fs::path out = file;
    out.replace_extension(".changes");
    return out;
}

Expected<ConversationText, StoreError> load_conversation(const fs::path& data_dir, std::string_view id, std::string* spent) {
    auto path = conversation_path(data_dir, id);
    if (!path) return unexpected(std::move(path.error()));
    auto text = read_own_file(*path, kConversationFileMaxBytes, OwnFileLinks::refused, kReadPadding);
    if (!text) return unexpected(from_own_file_error(text.error()));
    auto conversation = read_conversation_text(*text, text->capacity());
    if (!conversation) {
        // Kept for the user, out of the way of the session's next save.
        keep_aside(*path);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(changes_path(*path), ec))) keep_aside(changes_path(*path));
        return unexpected(StoreError{false, std::move(conversation.error())});
    }
    if (!conversation->change_log_id.empty()) {
        auto log = read_own_file(changes_path(*path), kConversationFileMaxBytes);
        if (log) apply_change_log(*log, conversation->change_log_id, *conversation);
    }
    // The messages are copies: the text is no longer read.
    if (spent) *spent = std::move(*text);
    return std::move(*conversation);
}

Expected<Unit, StoreError> write_conversation(const fs::path& data_dir, const ConversationText& conversation) {
    auto path = conversation_path(data_dir, conversation.head.id);
    if (!path) return unexpected(std::move(path.error()));
    const fs::path folder = conversations_folder(data_dir);
    if (auto error = create_private_folders(folder)) return unexpected(from_error_code(error));
    // Saved conversations are the user's own words: owner only.
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (auto error = write_through_temp(*path, write_conversation_text(conversation, true), 0600))
        return unexpected(from_error_code(error));
    // The log continued the file before; the new file names no log, or a new one.
    fs::remove(changes_path(*path), ec);
    remove_beyond_kept(data_dir, *path);
    return Unit{};
}

Expected<Unit, StoreError> remove_conversation(const fs::path& data_dir, std::string_view id) {
    auto path = conversation_path(data_dir, id);
    if (!path) return unexpected(std::move(path.error()));
    std::error_code ec;
    fs::remove(*path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return unexpected(StoreError{false, ec.message()});
    fs::remove(changes_path(*path), ec);
    return Unit{};
}

}  // namespace kavo::conversations
