#pragma once
// The saved-conversation records and their JSON form.
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "base/json.h"
#include "base/json_document.h"
#include "sessions/model.h"

namespace kavo::conversations {

struct Message {
    std::string id;
    sessions::Role role = sessions::Role::me;
    std::string original;
    std::string translation;  // absent reads as ""
    // The language the translation was made into (a language code).
    std::optional<std::string> language;
    std::string date;
    std::optional<std::string> source;
    std::optional<json> extra;  // stored as given, object keys sorted
};

struct Conversation {
    std::string id;
    std::string title;
    std::string updated;  // ISO-8601 text, compared as text
    std::vector<Message> messages;
    std::optional<sessions::Session> session;
};

// What the listing reads of a file.
struct Head {
    std::string id;
    std::string title;
    std::string updated;
    std::optional<sessions::Session> session;
};

// Readers: unknown keys ignored, known keys once, values of the listed types.
[[nodiscard]] JsonRead<Conversation> read_conversation(const JsonNode& node);
[[nodiscard]] JsonRead<Head> read_head(const JsonNode& node);
[[nodiscard]] JsonRead<sessions::Session> read_stored_session(const JsonNode& node);
[[nodiscard]] JsonRead<Message> read_stored_message(const JsonNode& node);

ordered_json write_conversation(const Conversation& conversation);
// {"id", "title", "updated", "agent", "project"}, all five always present.
ordered_json write_summary(const Head& head);

}  // namespace kavo::conversations
