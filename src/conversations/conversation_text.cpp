#include "conversations/conversation_text.h"

#include <array>

#include <simdjson.h>

#include "base/json_document.h"
#include "sessions/model_json.h"

namespace kavo::conversations {

namespace {

namespace dom = simdjson::dom;

// The strict reader of the records, for what the quick reading leaves to it:
// a file that breaks a rule (its error text names line and column), and
// values not in the written form (nulls, unknown keys, unsorted extras).
Expected<ConversationText, std::string> read_slowly(std::string_view text) {
    auto doc = parse_json_document(text);
    if (!doc) return unexpected(doc.error().text());
    auto conversation = read_conversation(*doc);
    if (!conversation) return unexpected(conversation.error().text());
    ConversationText out = conversation_text(*conversation);
    // The change log the file names, read as the quick reader reads it.
    if (doc->is_object())
        for (const auto& [key, value] : doc->members)
            if (key == "journal" && value.is_string()) out.journal = value.scalar.get<std::string>();
    return out;
}

dom::parser& parser() {
    thread_local dom::parser one;
    return one;
}

static_assert(kReadPadding >= simdjson::SIMDJSON_PADDING);

// The text as simdjson takes it: where it is when enough bytes past it may
// be read, else a padded copy (a large file's copy is fresh memory to touch).
class PaddedText {
public:
    PaddedText(std::string_view text, std::size_t readable) {
        if (readable >= text.size() + simdjson::SIMDJSON_PADDING) {
            view_ = simdjson::padded_string_view(text.data(), text.size(), readable);
        } else {
            copy_ = simdjson::padded_string(text);
            view_ = copy_;
        }
    }
    PaddedText(const PaddedText&) = delete;
    PaddedText& operator=(const PaddedText&) = delete;
    const simdjson::padded_string_view& view() const { return view_; }

private:
    simdjson::padded_string copy_;
    simdjson::padded_string_view view_;
};

// Objects nested in an extra have their keys in ascending byte order, each once.
bool sorted_throughout(dom::element value) {
    if (value.is_object()) {
        std::string_view previous;
        bool first = true;
        for (auto [key, item] : dom::object(value)) {
            if (!first && !(previous < key)) return false;
            previous = key;
            first = false;
            if (!sorted_throughout(item)) return false;
        }
    } else if (value.is_array()) {
        for (auto item : dom::array(value))
            if (!sorted_throughout(item)) return false;
    }
    return true;
}

// A message already in the written form: the keys in the records' order,
// "translation" present, no nulls, a known role, an extra sorted throughout.
// Its text is then taken as it is.
std::optional<MessageText> written_message(dom::element element) {
    if (!element.is_object()) return std::nullopt;
    static constexpr std::array<std::string_view, 7> order = {"id", "role", "original", "translation", "date", "source", "extra"};
    std::size_t next = 0;
    std::string_view id;
    for (auto [key, value] : dom::object(element)) {
        std::size_t at = next;
        while (at < order.size() && order[at] != key) ++at;
        // Required keys may not be skipped; source and extra may.
        if (at == order.size() || (at > next && next < 5)) return std::nullopt;
        next = at + 1;
        if (key == "extra") {
            if (value.is_null() || !sorted_throughout(value)) return std::nullopt;
            continue;
        }
        if (!value.is_string()) return std::nullopt;
        if (key == "id") id = std::string_view(value);
        if (key == "role" && std::string_view(value) != "me" && std::string_view(value) != "ai") return std::nullopt;
    }
    if (next < 5) return std::nullopt;
    return MessageText{std::string(id), simdjson::minify(element)};
}

template <class Out>
bool read_head_field(std::string_view key, dom::element value, Out& out, std::array<bool, 5>& seen) {
    static constexpr std::array<std::string_view, 5> keys = {"id", "title", "updated", "session", "journal"};
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (keys[k] != key) continue;
        if (seen[k]) return false;
        seen[k] = true;
        if (k == 3) {
            if (value.is_null()) return true;
            // Small: the records' reader decides, with its texts.
            auto doc = parse_json_document(simdjson::minify(value));
            if (!doc) return false;
            auto session = read_stored_session(*doc);
            if (!session) return false;
            out.head.session = std::move(*session);
            return true;
        }
        if (!value.is_string()) return false;
        std::string text{std::string_view(value)};
        if (k == 0) out.head.id = std::move(text);
        else if (k == 1) out.head.title = std::move(text);
        else if (k == 2) out.head.updated = std::move(text);
        else out.journal = std::move(text);
        return true;
    }
    return true;
}

std::optional<ConversationText> read_quickly(std::string_view text, std::size_t readable) {
    PaddedText padded(text, readable);
    dom::element root;
    if (parser().parse(padded.view().data(), padded.view().size(), false).get(root) != simdjson::SUCCESS || !root.is_object())
        return std::nullopt;
    ConversationText out;
    std::array<bool, 5> seen{};
    bool messages_seen = false;
    for (auto [key, value] : dom::object(root)) {
        if (key == "messages") {
            if (messages_seen || !value.is_array()) return std::nullopt;
            messages_seen = true;
            for (auto item : dom::array(value)) {
                auto message = written_message(item);
                if (!message) return std::nullopt;
                out.messages.push_back(std::move(*message));
            }
            continue;
        }
        if (!read_head_field(key, value, out, seen)) return std::nullopt;
    }
    if (!seen[0] || !seen[1] || !seen[2] || !messages_seen) return std::nullopt;
    return out;
}

// The id at the start of a message's text in the written form: {"id":"…".
std::optional<std::string> written_id(std::string_view raw) {
    constexpr std::string_view start = "{\"id\":\"";
    if (raw.rfind(start, 0) != 0) return std::nullopt;
    bool escaped = false;
    for (std::size_t i = start.size(); i < raw.size(); ++i) {
        if (raw[i] == '"') {
            const std::string_view token = raw.substr(start.size() - 1, i - start.size() + 2);
            if (!escaped) return std::string(token.substr(1, token.size() - 2));
            auto value = json::parse(token, nullptr, false);
            if (!value.is_string()) return std::nullopt;
            return value.get<std::string>();
        }
        if (raw[i] == '\\') {
            escaped = true;
            ++i;
        }
    }
    return std::nullopt;
}

// A file the store wrote itself (it names a change log, and its messages are
// in the written form): each message's text is taken as it stands in the
// file, without reading it into values.
std::optional<ConversationText> read_written(std::string_view text, std::size_t readable) {
    namespace od = simdjson::ondemand;
    thread_local od::parser parser;
    PaddedText padded(text, readable);
    od::document doc;
    od::object root;
    if (parser.iterate(padded.view()).get(doc) != simdjson::SUCCESS || doc.get_object().get(root) != simdjson::SUCCESS)
        return std::nullopt;
    ConversationText out;
    std::array<bool, 6> seen{};
    static constexpr std::array<std::string_view, 6> keys = {"id", "title", "updated", "session", "journal", "messages"};
    for (auto field : root) {
        std::string_view key;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS) return std::nullopt;
        std::size_t k = 0;
        while (k < keys.size() && keys[k] != key) ++k;
        if (k == keys.size()) return std::nullopt;  // not the written form
        if (seen[k]) return std::nullopt;
        seen[k] = true;
        od::value value = field.value();
        if (k == 5) {
            od::array messages;
            if (value.get_array().get(messages) != simdjson::SUCCESS) return std::nullopt;
            for (auto item : messages) {
                od::object message;
                std::string_view raw;
                if (item.get_object().get(message) != simdjson::SUCCESS || message.raw_json().get(raw) != simdjson::SUCCESS)
                    return std::nullopt;
                auto id = written_id(raw);
                if (!id) return std::nullopt;
                out.messages.push_back({std::move(*id), std::string(raw)});
            }
        } else if (k == 3) {
            od::object session;
            std::string_view raw;
            if (value.get_object().get(session) != simdjson::SUCCESS || session.raw_json().get(raw) != simdjson::SUCCESS)
                return std::nullopt;
            auto node = parse_json_document(raw);
            if (!node) return std::nullopt;
            auto read = read_stored_session(*node);
            if (!read) return std::nullopt;
            out.head.session = std::move(*read);
        } else {
            std::string_view string;
            if (value.get_string().get(string) != simdjson::SUCCESS) return std::nullopt;
            std::string copy{string};
            if (k == 0) out.head.id = std::move(copy);
            else if (k == 1) out.head.title = std::move(copy);
            else if (k == 2) out.head.updated = std::move(copy);
            else out.journal = std::move(copy);
        }
    }
    if (!seen[0] || !seen[1] || !seen[2] || !seen[4] || !seen[5]) return std::nullopt;
    return out;
}

// Whether the text ends as the store writes its files: with the change log's token.
bool names_a_change_log(std::string_view text) {
    const auto at = text.rfind(",\"journal\":\"");
    return at != std::string_view::npos && text.size() - at < 64 && text.ends_with("\"}");
}

}  // namespace

Expected<ConversationText, std::string> read_conversation_text(std::string_view text, std::size_t readable) {
    if (names_a_change_log(text)) {
        if (auto written = read_written(text, readable)) return std::move(*written);
    }
    if (auto quick = read_quickly(text, readable)) return std::move(*quick);
    return read_slowly(text);
}

Expected<HeadText, std::string> read_head_text(std::string_view text) {
    {
        // The messages are skipped over, never read into values.
        namespace od = simdjson::ondemand;
        thread_local od::parser parser;
        simdjson::padded_string padded(text);
        od::document doc;
        od::object root;
        if (parser.iterate(padded).get(doc) == simdjson::SUCCESS && doc.get_object().get(root) == simdjson::SUCCESS) {
            HeadText out;
            std::array<bool, 5> seen{};
            static constexpr std::array<std::string_view, 5> keys = {"id", "title", "updated", "session", "journal"};
            bool readable = true;
            for (auto field : root) {
                std::string_view key;
                if (field.unescaped_key().get(key) != simdjson::SUCCESS) {
                    readable = false;
                    break;
                }
                std::size_t k = 0;
                while (k < keys.size() && keys[k] != key) ++k;
                if (k == keys.size()) continue;
                if (seen[k]) {
                    readable = false;
                    break;
                }
                seen[k] = true;
                od::value value = field.value();
                if (k == 3) {
                    bool null = false;
                    if (value.is_null().get(null) != simdjson::SUCCESS) {
                        readable = false;
                        break;
                    }
                    if (null) continue;
                    od::object session;
                    std::string_view raw;
                    std::optional<JsonNode> node;
                    if (value.get_object().get(session) == simdjson::SUCCESS && session.raw_json().get(raw) == simdjson::SUCCESS) {
                        if (auto parsed = parse_json_document(raw)) node = std::move(*parsed);
                    }
                    auto read = node ? read_stored_session(*node) : unexpected(JsonReadError{"session"});
                    if (!read) {
                        readable = false;
                        break;
                    }
                    out.head.session = std::move(*read);
                    continue;
                }
                std::string_view string;
                if (value.get_string().get(string) != simdjson::SUCCESS) {
                    readable = false;
                    break;
                }
                std::string copy{string};
                if (k == 0) out.head.id = std::move(copy);
                else if (k == 1) out.head.title = std::move(copy);
                else if (k == 2) out.head.updated = std::move(copy);
                else out.journal = std::move(copy);
            }
            if (readable && seen[0] && seen[1] && seen[2]) return out;
        }
    }
    // The strict reader, for its error text.
    auto doc = parse_json_document(text);
    if (!doc) return unexpected(doc.error().text());
    auto head = read_head(*doc);
    if (!head) return unexpected(head.error().text());
    HeadText out{std::move(*head), {}};
    for (const auto& [key, value] : doc->members)
        if (key == "journal" && value.is_string()) out.journal = value.scalar.get<std::string>();
    return out;
}

std::string message_json(const Message& m) {
    std::string out = "{\"id\":";
    sessions::write_json_string(out, m.id);
    out += ",\"role\":";
    out += m.role == sessions::Role::me ? "\"me\"" : "\"ai\"";
    out += ",\"original\":";
    sessions::write_json_string(out, m.original);
    out += ",\"translation\":";
    sessions::write_json_string(out, m.translation);
    out += ",\"date\":";
    sessions::write_json_string(out, m.date);
    if (m.source) {
        out += ",\"source\":";
        sessions::write_json_string(out, *m.source);
    }
    if (m.extra) {
        // json (not ordered_json) keeps object keys sorted.
        out += ",\"extra\":";
        out += to_json_text(*m.extra);
    }
    out += '}';
    return out;
}

ConversationText conversation_text(const Conversation& c) {
    ConversationText out;
    out.head = Head{c.id, c.title, c.updated, c.session};
    out.messages.reserve(c.messages.size());
    for (const auto& m : c.messages) out.messages.push_back({m.id, message_json(m)});
    return out;
}

namespace {

void write_head_keys(std::string& out, const Head& head) {
    out += "\"id\":";
    sessions::write_json_string(out, head.id);
    out += ",\"title\":";
    sessions::write_json_string(out, head.title);
    out += ",\"updated\":";
    sessions::write_json_string(out, head.updated);
}

}  // namespace

std::string write_conversation_text(const ConversationText& c, bool with_journal, std::string storage) {
    std::size_t size = 256;
    for (const auto& m : c.messages) size += m.json.size() + 1;
    std::string out = std::move(storage);
    out.clear();
    out.reserve(size);
    out += '{';
    write_head_keys(out, c.head);
    out += ",\"messages\":[";
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
        if (i) out += ',';
        out += c.messages[i].json;
    }
    out += ']';
    if (c.head.session) {
        out += ",\"session\":";
        sessions::write_session(out, *c.head.session);
    }
    if (with_journal && !c.journal.empty()) {
        out += ",\"journal\":";
        sessions::write_json_string(out, c.journal);
    }
    out += '}';
    return out;
}

std::string head_json(const Head& head) {
    std::string out = "{";
    write_head_keys(out, head);
    if (head.session) {
        out += ",\"session\":";
        sessions::write_session(out, *head.session);
    }
    out += '}';
    return out;
}

int json_depth(const json& value) {
    if (!value.is_structured()) return 0;
    int deepest = 0;
    for (const auto& item : value) deepest = std::max(deepest, json_depth(item));
    return deepest + 1;
}

}  // namespace kavo::conversations
