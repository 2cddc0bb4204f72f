/*
 * Keeps each conversation as one JSON file, with a change log beside it when later saves were
 * appended. A load reads the file and then applies the log, provided the log starts with the id
 * the file names; a listing takes the heads alone, preferring the one at the log's end. A whole
 * save replaces the file, then disposes of the old log, and last drops conversations beyond the
 * kept number. Nothing here locks, so calls that change the same conversation have to come one
 * after another.
 */
#include "conversations/store.h"

#include <algorithm>
#include <cerrno>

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

constexpr std::string_view LOG_TARGET = "kavo_lib::conversations";

// Only "no such file" sets not_found, which storage_error later turns into "missing" instead of
// "storage".
StoreError from_error_code(const std::error_code& ec) {
    return {ec == std::errc::no_such_file_or_directory, ec.message(), ec};
}

// Reads errno, so it has to be called before any other call that may change it, close() included.
std::error_code last_error() { return {errno, std::system_category()}; }

// Opens the log when a regular file of the user's own is at its name; -1 with
// errno ENOENT when nothing is, with EINVAL when something else is.
int open_regular_log(const fs::path& log) {
    // O_CREAT makes an empty log, readable by its owner alone, when the name is free, so the first
    // append needs no separate step. O_NOFOLLOW refuses a link at the name, and O_NONBLOCK keeps
    // the open from waiting on a FIFO.
    int fd = ::open(log.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A link (ELOOP), a FIFO without a reader (ENXIO), a folder (EISDIR).
        if (errno == ELOOP || errno == ENXIO || errno == EISDIR || errno == ENODEV) errno = EINVAL;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        // Set after close(), which may change errno; open_log_for_append decides by this EINVAL
        // whether to replace what is there.
        errno = EINVAL;
        return -1;
    }
    // Appends go where the file ends; nothing blocks on a regular file.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, (flags & ~O_NONBLOCK) | O_APPEND);
    return fd;
}

// The id becomes a file name, so neither "/" nor "." may pass: "../x" is refused, and no id can
// lead out of the folder or bring an extension of its own.
bool valid_id(std::string_view id) {
    if (id.empty() || id.size() > CONVERSATION_ID_MAX) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// The text after the last "." of a name that does not begin with that ".".
bool has_json_extension(const std::string& name) {
    // "a.json" passes; ".json" does not, as its dot is at 0, nor does "a.json.damaged", whose last
    // extension is "damaged". That keeps files put aside out of the listing and the count of kept
    // conversations.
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
    // rfind from position 0 is a prefix test. A log that starts with another id continues an
    // earlier form of the file, and its head would be wrong for this one.
    if (start.empty() || start.rfind(change_log_start(change_log_id), 0) != 0) return std::nullopt;
    constexpr std::uint64_t TAIL = 64 * 1024;
    auto tail = read_own_file_tail(log, TAIL);
    if (!tail) return std::nullopt;
    auto head = last_head(*tail, id);
    // A tail shorter than 65536 bytes was already the whole log, so reading again could find
    // nothing more.
    if (!head && tail->size() >= TAIL) {
        auto whole = read_own_file(log, CONVERSATION_FILE_MAX_BYTES);
        if (whole) head = last_head(*whole, id);
    }
    return head;
}

}  // namespace

// The first bytes of a change log, which name the file it continues; under
// the own-file rules (no link followed, nothing but a regular file read).
std::string change_log_start_of(const fs::path& log) {
    // O_NONBLOCK lets the open return at once on a FIFO, which the S_ISREG test then turns away
    // before anything is read.
    int fd = ::open(log.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The text from change_log_start() has to fit in these 128 bytes; the callers' prefix test
        // would fail on a longer one and the log would be passed over.
        char buffer[128];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) out.assign(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Empty for a log that is missing, unreadable, empty or not a regular file; the callers take
    // all of these as no log.
    return out;
}

// Tries ".damaged", then ".damaged-2" up to ".damaged-999", and gives none when all are taken.
// symlink_status looks at the name itself, so a link to nowhere counts as taken too.
std::optional<fs::path> aside_name(const fs::path& file) {
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = file;
        aside += n == 1 ? std::string(".damaged") : fmt::format(".damaged-{}", n);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(aside, ec))) return aside;
    }
    return std::nullopt;
}

// The free name matters because a rename would replace a file already there. On failure the file
// stays where it was and none is returned.
std::optional<fs::path> keep_aside(const fs::path& file) {
    auto aside = aside_name(file);
    if (!aside) return std::nullopt;
    std::error_code ec;
    fs::rename(file, *aside, ec);
    if (ec) {
        log::warn(LOG_TARGET, "could not keep a damaged conversation aside: {}", ec.message());
        return std::nullopt;
    }
    log::warn(LOG_TARGET, "kept a damaged conversation aside as {}", aside->filename().string());
    return aside;
}

// Shortens the log to its first `whole_bytes` and keeps the rest in a file of its own. With 500
// bytes of which 480 are whole, the last 20 go aside and the log ends at 480. Returns the path of
// the part kept aside, or `log` itself when there was nothing to cut.
Expected<fs::path, std::error_code> cut_log_back(const fs::path& log, std::uint64_t whole_bytes) {
    auto text = read_own_file(log, CONVERSATION_FILE_MAX_BYTES);
    if (!text) return unexpected(text.error().code ? text.error().code : std::make_error_code(std::errc::invalid_argument));
    if (text->size() <= whole_bytes) return log;
    auto aside = aside_name(log);
    if (!aside) return unexpected(std::make_error_code(std::errc::file_exists));
    // Kept before it is cut: a crash between the two keeps it twice, never
    // loses it.
    if (auto error = write_through_temp(*aside, std::string_view(*text).substr(whole_bytes), 0600)) return unexpected(error);
    int fd = open_regular_log(log);
    if (fd < 0) return unexpected(last_error());
    std::error_code error;
    // The sync runs only after a successful cut, and the error is taken before close() can change
    // errno.
    if (::ftruncate(fd, static_cast<off_t>(whole_bytes)) != 0 || ::fdatasync(fd) != 0) error = last_error();
    ::close(fd);
    if (error) return unexpected(error);
    return *aside;
}

// Returns a descriptor that the caller has to close. What is not a regular file of the user's own
// is moved out of the way first: a folder is renamed aside, anything else unlinked, which for a
// link removes the link and not its target.
Expected<int, std::error_code> open_log_for_append(const fs::path& log) {
    int fd = open_regular_log(log);
    if (fd >= 0) return fd;
    if (errno != EINVAL) return unexpected(last_error());
    // Not one of the program's files: replaced, never written through.
    struct stat st {};
    if (::lstat(log.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (!keep_aside(log)) return unexpected(std::make_error_code(std::errc::is_a_directory));
    } else if (::unlink(log.c_str()) != 0 && errno != ENOENT) {
        return unexpected(last_error());
    }
    log::warn(LOG_TARGET, "the change log {} was not a regular file of the user's own; replaced", log.filename().string());
    // O_EXCL makes this fail if something has appeared at the name since it was cleared.
    fd = ::open(log.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return unexpected(last_error());
    return fd;
}

// Answers how the log stands to the file: a default state when there is no log or it continues
// another file, otherwise unreadable, damaged or whole.
LogState apply_log_file(const fs::path& log, std::string_view change_log_id, ConversationText& conversation) {
    LogState state;
    const std::string start = change_log_start_of(log);
    if (start.empty() || start.rfind(change_log_start(change_log_id), 0) != 0) return state;
    auto text = read_own_file(log, CONVERSATION_FILE_MAX_BYTES);
    if (!text) {
        // The log can be gone between the look at its start and this read; that counts as having
        // none.
        if (text.error().fault == OwnFileFault::missing) return state;
        state.kind = LogState::Kind::unreadable;
        state.error = text.error().text();
        std::error_code ec;
        state.size = fs::file_size(log, ec);
        return state;
    }
    const LogReading reading = apply_change_log(*text, change_log_id, conversation);
    if (!reading.continues) return state;
    state.size = text->size();
    state.whole_bytes = reading.whole_bytes;
    // Bytes left after the last whole part mean damage: 480 whole of 500 is damaged, and
    // whole_bytes is then the length cut_log_back can cut to.
    state.kind = reading.whole_bytes < text->size() ? LogState::Kind::damaged : LogState::Kind::whole;
    return state;
}

void remove_beyond_kept(const fs::path& data_dir, const fs::path& just_saved) {
    const fs::path folder = conversations_folder(data_dir);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    // Conversations, not entries: each may have a log beside it.
    std::size_t entries = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (has_json_extension(it->path().filename().string())) ++entries;
    }
    // This count needs only the names, so the costly scan of every file is left for when something
    // may have to go.
    if (entries <= KEPT_CONVERSATIONS) return;

    // The conversation just saved always stays, whatever its "updated" says;
    // the newest others fill the rest of the kept places.
    std::size_t kept = 1;
    std::vector<fs::path> selected;
    // Newest first. With 3 kept places, the saved conversation takes one, the two newest others
    // stay and the rest are selected. A file whose head does not read is missing from the scan, so
    // it is never removed here.
    for (const auto& scanned : scan_conversations(data_dir)) {
        // Paths compare as text, which works because both sides are built from
        // conversations_folder(data_dir).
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
            log::warn(LOG_TARGET, "could not remove an old conversation: {}", remove_error.message());
        fs::remove(changes_path(path), remove_error);
    }
    log::info(LOG_TARGET, "removed {} conversation(s) beyond the {} kept", selected.size(), KEPT_CONVERSATIONS);
}

commands::CommandError storage_error(const StoreError& error) {
    return commands::command_error(error.not_found ? "missing" : "storage", error.text);
}

fs::path conversations_folder(const fs::path& data_dir) { return data_dir / "conversations"; }

Expected<fs::path, StoreError> conversation_path(const fs::path& data_dir, std::string_view id) {
    if (!valid_id(id)) return unexpected(StoreError{false, "invalid conversation id"});
    return conversations_folder(data_dir) / (std::string(id) + ".json");
}

// Reads every conversation file's head, newest first. Files that do not read are skipped and left
// in place, unlike in load_conversation; one bad file does not stop the listing.
std::vector<ScannedHead> scan_conversations(const fs::path& data_dir) {
    std::vector<ScannedHead> heads;
    std::error_code ec;
    fs::directory_iterator it(conversations_folder(data_dir), ec);
    if (ec) return heads;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path path = it->path();
        if (!has_json_extension(path.filename().string())) continue;
        auto text = read_own_file(path, CONVERSATION_FILE_MAX_BYTES);
        if (!text) {
            if (text.error().planted())
                log::warn(LOG_TARGET, "listing conversations: {}: {}; skipped", path.filename().string(), text.error().text());
            continue;
        }
        auto head = read_head_text(*text);
        if (!head) continue;
        if (!head->change_log_id.empty()) {
            // Appended saves leave the file as it was, so its own title and "updated" may be old,
            // and sorting by them would misplace the conversation.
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

// "ab.json" gives "ab.changes", an extension that the scans for conversations pass over.
fs::path changes_path(const fs::path& file) {
    fs::path out = file;
    out.replace_extension(".changes");
    return out;
}

Expected<ConversationText, StoreError> load_conversation(const fs::path& data_dir, std::string_view id, LogState* log) {
    auto path = conversation_path(data_dir, id);
    if (!path) return unexpected(std::move(path.error()));
    auto text = read_own_file(*path, CONVERSATION_FILE_MAX_BYTES, OwnFileLinks::refused, READ_PADDING);
    if (!text) return unexpected(from_own_file_error(text.error()));
    // Taken before the string is moved from: the reader is told how far the buffer goes, padding
    // included, and not only where the text ends.
    const std::size_t readable = text->capacity();
    auto conversation = read_conversation_file(std::make_shared<const std::string>(std::move(*text)), readable);
    if (!conversation) {
        // Kept for the user, out of the way of the session's next save.
        keep_aside(*path);
        std::error_code ec;
        // The log goes along with its file, as its changes continue that file and mean nothing
        // without it.
        if (fs::exists(fs::symlink_status(changes_path(*path), ec))) keep_aside(changes_path(*path));
        return unexpected(StoreError{false, std::move(conversation.error())});
    }
    LogState state;
    if (!conversation->change_log_id.empty()) state = apply_log_file(changes_path(*path), conversation->change_log_id, *conversation);
    // Set only when the load succeeds; on an error the caller's state is left as it was.
    if (log) *log = state;
    return std::move(*conversation);
}

Expected<Unit, StoreError> write_conversation(const fs::path& data_dir, const ConversationText& conversation, OldLog old_log) {
    auto path = conversation_path(data_dir, conversation.head.id);
    if (!path) return unexpected(std::move(path.error()));
    const fs::path folder = conversations_folder(data_dir);
    if (auto error = create_private_folders(folder)) return unexpected(from_error_code(error));
    // Saved conversations are the user's own words: owner only.
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    // The file is replaced before its log is touched. The other way round, a failed write would
    // leave the old file without the changes saved after it.
    if (auto error = write_through_temp(*path, write_conversation_text(conversation, true), 0600))
        return unexpected(from_error_code(error));
    // The log continued the file before; the new file names no log, or a new one.
    if (old_log == OldLog::kept_aside && fs::exists(fs::symlink_status(changes_path(*path), ec))) keep_aside(changes_path(*path));
    else fs::remove(changes_path(*path), ec);
    // Comes after the write so that the new file is counted; trouble in it is logged at most and
    // does not fail the save.
    remove_beyond_kept(data_dir, *path);
    return Unit{};
}

// Removing a conversation that has no file succeeds. If the file cannot be removed, the log stays
// with it; once the file is gone, a failure to remove the log is not reported.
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
