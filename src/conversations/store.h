#pragma once
// The folder "conversations" in the data folder: one JSON file per saved
// conversation, the 300 newest kept.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_error.h"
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
inline constexpr std::uint64_t kConversationFileMaxBytes = 128 * 1024 * 1024;

// A failed store operation: the error the command answers as "missing"
// (not found) or "storage".
struct [[nodiscard]] StoreError {
    bool not_found = false;
    std::string text;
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

// The conversation with its change log applied. A file that does not read
// as a conversation is kept aside (see keep_aside) and its error answered.
// `spent`, when given, takes the file's text once read: its allocation can
// hold the answer (a large file's fresh memory is slow to touch).
Expected<ConversationText, StoreError> load_conversation(const std::filesystem::path& data_dir, std::string_view id,
                                                         std::string* spent = nullptr);
// Writes the conversation's file (naming `conversation.change_log_id`), then
// removes a change log that continued the one before; then the removal of
// old conversations.
Expected<Unit, StoreError> write_conversation(const std::filesystem::path& data_dir, const ConversationText& conversation);
Expected<Unit, StoreError> remove_conversation(const std::filesystem::path& data_dir, std::string_view id);
// After a save: removes the conversation files beyond the 300 newest (and
// their change logs), never `just_saved`.
void remove_beyond_kept(const std::filesystem::path& data_dir, const std::filesystem::path& just_saved);
// Moves a damaged file out of the store's way, beside it, under a name that is
// no conversation's ("<name>.damaged", "<name>.damaged-2", ...): never deleted.
void keep_aside(const std::filesystem::path& file);

}  // namespace kavo::conversations
