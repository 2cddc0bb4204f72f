#pragma once
// The folder "conversations" in the data folder: one JSON file per saved
// conversation, the 300 newest kept.
#include <cstdint>
#include <filesystem>
#include <string>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "commands/command_error.h"
#include "conversations/change_log.h"
#include "conversations/conversation_text.h"
#include "conversations/records.h"
#include "base/expected.h"
#include "base/json.h"

namespace kavo::conversations {

inline constexpr std::size_t CONVERSATION_ID_MAX = 64;
inline constexpr std::size_t KEPT_CONVERSATIONS = 300;
inline constexpr std::size_t LISTED_CONVERSATIONS = 30;
// The largest conversation file read: far beyond a real one, since the
// interface's whole call is at most 64 MiB.
inline constexpr std::uint64_t CONVERSATION_FILE_MAX_BYTES = 128 * 1024 * 1024;

// A failed store operation: the error the command answers as "missing"
// (not found) or "storage".
struct [[nodiscard]] StoreError {
    bool not_found = false;
    std::string text;
    // The system's error, when a file-system call failed.
    std::error_code code = {};
};
commands::CommandError storage_error(const StoreError& error);

std::filesystem::path conversations_folder(const std::filesystem::path& data_dir);
// "<id>.json" in the folder, or "invalid conversation id".
Expected<std::filesystem::path, StoreError> conversation_path(const std::filesystem::path& data_dir,
                                                              std::string_view id);

struct ScannedHead {
    Head head;
    std::filesystem::path path;
};
// Every readable conversation file, newest first; files that do not read are
// skipped. Only the heads are read: of the file, and of the change log that
// continues it.
std::vector<ScannedHead> scan_conversations(const std::filesystem::path& data_dir);
// The 30 newest as summaries.
ordered_json list_conversation_summaries(const std::filesystem::path& data_dir);

// "<id>.changes" beside the conversation's file.
std::filesystem::path changes_path(const std::filesystem::path& file);
// The first bytes of a change log, which name the file it continues; none
// when it is missing, a link or not a regular file.
std::string change_log_start_of(const std::filesystem::path& log);

// What was found of the change log that continues a file.
struct LogState {
    enum class Kind {
        none,        // no log, or one that continues no longer (the file was written since)
        whole,       // read to its end
        damaged,     // read through `whole_bytes`; what follows did not read
        unreadable,  // too large or refused by the system: nothing of it applied
    };
    Kind kind = Kind::none;
    std::uint64_t size = 0;
    std::uint64_t whole_bytes = 0;
    std::string error;  // why an unreadable log was not read
};
// Applies the log at `log` when it continues the file naming `change_log_id`.
LogState apply_log_file(const std::filesystem::path& log, std::string_view change_log_id, ConversationText& conversation);

// The conversation with its change log applied; its messages view the file's
// text where they stand in it. A file that does not read as a conversation
// is kept aside (see keep_aside) and its error answered. `log`, when given,
// takes what was found of the log.
Expected<ConversationText, StoreError> load_conversation(const std::filesystem::path& data_dir, std::string_view id,
                                                         LogState* log = nullptr);
// What becomes of the log that continued the file before a write.
enum class OldLog {
    removed,     // folded into the file written
    kept_aside,  // not read whole: kept for the user
};
// Writes the conversation's file (naming `conversation.change_log_id`), then
// removes (or keeps aside) a change log that continued the one before; then
// the removal of old conversations.
Expected<Unit, StoreError> write_conversation(const std::filesystem::path& data_dir, const ConversationText& conversation,
                                              OldLog old_log = OldLog::removed);
Expected<Unit, StoreError> remove_conversation(const std::filesystem::path& data_dir, std::string_view id);
// After a save: removes the conversation files beyond the 300 newest (and
// their change logs), never `just_saved`.
void remove_beyond_kept(const std::filesystem::path& data_dir, const std::filesystem::path& just_saved);
// Moves a damaged file out of the store's way, beside it, under a name that is
// no conversation's ("<name>.damaged", "<name>.damaged-2", ...): never deleted.
// Answers the name it took, or none.
std::optional<std::filesystem::path> keep_aside(const std::filesystem::path& file);
// The first of those names that is free.
std::optional<std::filesystem::path> aside_name(const std::filesystem::path& file);

// Cuts a log back to its first `whole_bytes`, the bytes after them kept
// aside first (see aside_name), so that nothing is appended after a line
// that does not read. Answers the name the bytes were kept under.
Expected<std::filesystem::path, std::error_code> cut_log_back(const std::filesystem::path& log, std::uint64_t whole_bytes);

// Opens the log for appending as the program's own files are opened: never
// through a link, never waiting on a FIFO or device; whatever is at its name
// and is not a regular file of the user's own is replaced by an empty log
// (a folder is kept aside). Answers the open descriptor.
Expected<int, std::error_code> open_log_for_append(const std::filesystem::path& log);

}  // namespace kavo::conversations
