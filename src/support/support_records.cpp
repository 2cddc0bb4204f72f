/*
 * Turns the JSON text of a support answer into typed values, and a thread back into JSON. Each
 * public reader hands its own conversion to read_whole, which parses the text and then converts
 * the node tree. A thread is converted from the top down, through its messages to their picture
 * lists, and the first failure at any depth ends the read. A caller therefore gets a complete
 * value or one error text, never a partial thread.
 */
#include "support/support_records.h"

#include "base/json_errors.h"
#include "base/json_document.h"

namespace kavo::support {

namespace {

JsonRead<std::vector<std::string>> text_list(const JsonNode& node) {
    if (!node.is_array()) return unexpected(json_error_at(node, invalid_type(node.shape(), "a sequence")));
    std::vector<std::string> out;
    for (const auto& item : node.items) {
        KAVO_READ(text, read_string(item));
        out.push_back(std::move(*text));
    }
    return out;
}

JsonRead<SupportMessage> message_from(const JsonNode& node) {
    KAVO_READ(record, JsonRecord::open(node, "struct SupportMessage"));
    KAVO_READ(id, required_text(*record, "id"));
    KAVO_READ(author, required_text(*record, "author"));
    KAVO_READ(body, required_text(*record, "body"));
    KAVO_READ(created_at, required_text(*record, "createdAt"));
    KAVO_READ(pictures_node, record->find("pictures"));
    std::vector<std::string> pictures;
    // When find gives no node for "pictures", the message is still accepted with an empty list. A
    // node that is there must be an array of strings, or the whole message fails.
    if (*pictures_node) {
        KAVO_READ(list, text_list(**pictures_node));
        pictures = std::move(*list);
    }
    // The values follow the struct's field order, not the order of the reads above. Four of the
    // fields are plain strings, so swapping two of them would still compile.
    return SupportMessage{std::move(*id), std::move(*author), std::move(*body), std::move(pictures),
                          std::move(*created_at)};
}

JsonRead<SupportThread> thread_from(const JsonNode& node) {
    KAVO_READ(record, JsonRecord::open(node, "struct SupportThread"));
    KAVO_READ(hours, required_text(*record, "hours"));
    KAVO_READ(status, required_text(*record, "status"));
    KAVO_READ(messages_node, record->require("messages"));
    const JsonNode& list = **messages_node;
    if (!list.is_array()) return unexpected(json_error_at(list, invalid_type(list.shape(), "a sequence")));
    SupportThread thread{std::move(*hours), std::move(*status), {}};
    for (const auto& item : list.items) {
        KAVO_READ(message, message_from(item));
        thread.messages.push_back(std::move(*message));
    }
    return thread;
}

template <class T, class From>
Expected<T, std::string> read_whole(std::string_view body, From&& from) {
    auto node = parse_json_document(body);
    if (!node) return unexpected(node.error().text());
    // The parsed tree lives only in this function, so `from` must return a value that owns its
    // data and does not point into the node.
    auto value = from(*node);
    if (!value) return unexpected(value.error().text());
    return std::move(*value);
}

}  // namespace

Expected<SupportThread, std::string> read_support_thread(std::string_view body) {
    return read_whole<SupportThread>(body, thread_from);
}

Expected<std::string, std::string> read_uploaded(std::string_view body) {
    return read_whole<std::string>(body, [](const JsonNode& node) -> JsonRead<std::string> {
        KAVO_READ(record, JsonRecord::open(node, "struct Uploaded"));
        return required_text(*record, "id");
    });
}

Expected<std::uint32_t, std::string> read_unread(std::string_view body) {
    return read_whole<std::uint32_t>(body, [](const JsonNode& node) -> JsonRead<std::uint32_t> {
        KAVO_READ(record, JsonRecord::open(node, "struct Unread"));
        KAVO_READ(found, record->require("unread"));
        const JsonNode& value = **found;
        // The type is checked before the number is taken out. -1 and 2.0 are not held as unsigned
        // and fail; 4294967295 passes and 4294967296 fails, so the cast below loses no bits.
        const bool whole = value.kind == JsonNode::Kind::scalar && value.scalar.is_number_unsigned() &&
                           value.scalar.get<std::uint64_t>() <= UINT32_MAX;
        if (!whole) return unexpected(json_error_at(value, invalid_type(value.shape(), "u32")));
        return static_cast<std::uint32_t>(value.scalar.get<std::uint64_t>());
    });
}

ordered_json write_support_thread(const SupportThread& thread) {
    // Starting from array() makes a thread without messages come out as [] and not null. Keys
    // appear in the order they are assigned.
    ordered_json messages = ordered_json::array();
    for (const auto& m : thread.messages) {
        ordered_json row = ordered_json::object();
        row["id"] = m.id;
        row["author"] = m.author;
        row["body"] = m.body;
        row["pictures"] = m.pictures;
        row["createdAt"] = m.created_at;
        messages.push_back(std::move(row));
    }
    ordered_json out = ordered_json::object();
    out["hours"] = thread.hours;
    out["status"] = thread.status;
    out["messages"] = std::move(messages);
    return out;
}

}  // namespace kavo::support
