#include "conversations/store.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/atomic_write.h"
#include "base/own_file.h"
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
    }
    log::info(kTarget, "removed {} conversation(s) beyond the {} kept", selected.size(), KEPT_CONVERSATIONS);
}

}  // namespace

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
        auto doc = parse_json_document(*text);
        if (!doc) continue;
        auto head = read_head(*doc);
        if (!head) continue;
        heads.push_back({std::move(*head), path});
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

Expected<Unit, StoreError> save_conversation(const fs::path& data_dir, const Conversation& conversation) {
    auto path = conversation_path(data_dir, conversation.id);
    if (!path) return unexpected(std::move(path.error()));
    // Compact: the pretty form of a deep value grows with the square of its depth.
    const std::string bytes = to_json_text(write_conversation(conversation));
    // Nothing is kept that the store could not load again.
    auto doc = parse_json_document(bytes);
    if (!doc) return unexpected(StoreError{false, fmt::format("the conversation could not be read back: {}", doc.error().text())});
    if (auto again = read_conversation(*doc); !again)
        return unexpected(StoreError{false, fmt::format("the conversation could not be read back: {}", again.error().text())});
    const fs::path folder = conversations_folder(data_dir);
    if (auto error = create_private_folders(folder)) return unexpected(from_error_code(error));
    // Saved conversations are the user's own words: owner only.
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (auto error = write_through_temp(*path, bytes, 0600)) return unexpected(from_error_code(error));
    remove_beyond_kept(data_dir, *path);
    return Unit{};
}

Expected<Conversation, StoreError> load_conversation(const fs::path& data_dir, std::string_view id) {
    auto path = conversation_path(data_dir, id);
    if (!path) return unexpected(std::move(path.error()));
    auto text = read_own_file(*path, kConversationFileMaxBytes);
    if (!text) return unexpected(from_own_file_error(text.error()));
    auto doc = parse_json_document(*text);
    if (!doc) return unexpected(StoreError{false, doc.error().text()});
    auto conversation = read_conversation(*doc);
    if (!conversation) return unexpected(StoreError{false, conversation.error().text()});
    return std::move(*conversation);
}

Expected<Unit, StoreError> remove_conversation(const fs::path& data_dir, std::string_view id) {
    auto path = conversation_path(data_dir, id);
    if (!path) return unexpected(std::move(path.error()));
    std::error_code ec;
    fs::remove(*path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return unexpected(StoreError{false, ec.message()});
    return Unit{};
}

}  // namespace kavo::conversations
