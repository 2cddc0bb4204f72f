#pragma once
// The folder "conversations" in the data folder: one JSON file per saved
// conversation, the 300 newest kept.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_error.h"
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
// Every readable conversation file, newest first; files that do not read are skipped.
std::vector<ScannedHead> scan_conversations(const std::filesystem::path& data_dir);
// The 30 newest as summaries.
ordered_json list_conversation_summaries(const std::filesystem::path& data_dir);

Expected<Unit, StoreError> save_conversation(const std::filesystem::path& data_dir, const Conversation& conversation);
Expected<Conversation, StoreError> load_conversation(const std::filesystem::path& data_dir, std::string_view id);
Expected<Unit, StoreError> remove_conversation(const std::filesystem::path& data_dir, std::string_view id);

}  // namespace kavo::conversations
