#include "conversations/conversation_text.h"

#include "base/huge_pages.h"
#include "base/json_document.h"
#include "conversations/stored_fields.h"
#include "sessions/model_json.h"

namespace kavo::conversations {

namespace {

// The change log a file names, held to the rules of the other keys: a text,
// given once.
JsonRead<std::string> change_log_of(const JsonNode& doc) {
    auto record = JsonRecord::open(doc, "struct Conversation");
    if (!record) return unexpected(std::move(record.error()));
    auto found = record->find("journal");
    if (!found) return unexpected(std::move(found.error()));
    if (!*found) return std::string();
    return read_string(**found);
}

// The strict reader of the records, for what the tables leave to it: the
// error text of a file that breaks a rule (it names line and column), and
// what they cannot decide (values nested deeper than they read).
Expected<ConversationText, std::string> read_slowly(std::string_view text) {
    auto doc = parse_json_document(text);
    if (!doc) return unexpected(doc.error().text());
    auto conversation = read_conversation(*doc);
    if (!conversation) return unexpected(conversation.error().text());
    auto log = change_log_of(*doc);
    if (!log) return unexpected(log.error().text());
    ConversationText out = conversation_text(*conversation);
    out.change_log_id = std::move(*log);
    return out;
}

// The file read by the records' tables (stored_fields.h); none when it
// breaks a rule, or holds what they cannot decide (nesting deeper than they
// read).
// `kept`: a text that outlives the answer, whose parts it may view.
std::optional<ConversationText> read_stored(std::string_view text, std::size_t readable, bool head_only,
                                            std::string_view kept = {}) {
    auto& parser = sessions::record_json::LineParser::for_this_thread();
    simdjson::ondemand::object root;
    const std::size_t slack = readable > text.size() ? readable - text.size() : 0;
    if (!parser.begin(text, root, slack)) return std::nullopt;
    ConversationText out;
    if (!stored::read_conversation(root, out, head_only, kept) || !parser.at_end()) return std::nullopt;
    return out;
}

static_assert(READ_PADDING >= sessions::record_json::PARSE_SLACK);

}  // namespace

Expected<ConversationText, std::string> read_conversation_text(std::string_view text, std::size_t readable) {
    if (auto read = read_stored(text, readable, false)) return std::move(*read);
    return read_slowly(text);
}

Expected<ConversationText, std::string> read_conversation_file(std::shared_ptr<const std::string> file, std::size_t readable) {
    if (auto read = read_stored(*file, readable, false, *file)) {
        read->file = std::move(file);
        return std::move(*read);
    }
    return read_slowly(*file);
}

Expected<HeadText, std::string> read_head_text(std::string_view text) {
    if (auto read = read_stored(text, 0, true)) return HeadText{std::move(read->head), std::move(read->change_log_id)};
    // The strict reader, for its error text.
    auto doc = parse_json_document(text);
    if (!doc) return unexpected(doc.error().text());
    auto head = read_head(*doc);
    if (!head) return unexpected(head.error().text());
    auto log = change_log_of(*doc);
    if (!log) return unexpected(log.error().text());
    return HeadText{std::move(*head), std::move(*log)};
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
    if (m.language) {
        out += ",\"language\":";
        sessions::write_json_string(out, *m.language);
    }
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
    for (const auto& m : c.messages) out.messages.push_back({m.id, message_json(m), {}});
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

// Writes the messages [from, to) with a comma before each but the first of all.
void write_messages(std::string& out, const ConversationText& c, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (i) out += ',';
        out += c.messages[i].text();
    }
}

// From the start to the messages: the head and the array's opening.
void write_opening(std::string& out, const ConversationText& c) {
    out += '{';
    write_head_keys(out, c.head);
    out += ",\"messages\":[";
}

// From after the messages to the end: the session, and the log's id when asked.
void write_tail(std::string& out, const ConversationText& c, bool with_change_log) {
    out += ']';
    if (c.head.session) {
        out += ",\"session\":";
        sessions::write_session(out, *c.head.session);
    }
    if (with_change_log && !c.change_log_id.empty()) {
        out += ",\"journal\":";
        sessions::write_json_string(out, c.change_log_id);
    }
    out += '}';
}

std::size_t messages_size(const ConversationText& c, std::size_t from, std::size_t to) {
    std::size_t size = 0;
    for (std::size_t i = from; i < to; ++i) size += c.messages[i].text().size() + 1;
    return size;
}

// The longest run [first, end) of messages read in place that follow one
// another in the file with a comma between, as they are written.
std::pair<std::size_t, std::size_t> longest_run_in_file(const ConversationText& c) {
    std::pair<std::size_t, std::size_t> best{0, 0};
    std::size_t first = 0;
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
        const std::string_view here = c.messages[i].in_file;
        if (!here.data()) {
            first = i + 1;
            continue;
        }
        if (i > first) {
            const std::string_view before = c.messages[i - 1].in_file;
            if (here.data() != before.data() + before.size() + 1 || before.data()[before.size()] != ',') first = i;
        }
        if (i + 1 - first > best.second - best.first) best = {first, i + 1};
    }
    return best;
}

}  // namespace

std::string write_conversation_text(const ConversationText& c, bool with_change_log) {
    std::string out;
    out.reserve(256 + messages_size(c, 0, c.messages.size()));
    prefer_huge_pages(out.data(), out.capacity());
    write_opening(out, c);
    write_messages(out, c, 0, c.messages.size());
    write_tail(out, c, with_change_log);
    return out;
}

ConversationPieces write_conversation_pieces(const ConversationText& c) {
    ConversationPieces out;
    const auto [first, end] = longest_run_in_file(c);
    if (first == end || !c.file) {
        out.before = write_conversation_text(c, false);
        return out;
    }
    out.before.reserve(256 + messages_size(c, 0, first));
    write_opening(out.before, c);
    write_messages(out.before, c, 0, first);
    if (first) out.before += ',';
    const std::string_view last = c.messages[end - 1].in_file;
    out.in_file = std::string_view(c.messages[first].in_file.data(),
                                   static_cast<std::size_t>(last.data() + last.size() - c.messages[first].in_file.data()));
    out.file = c.file;
    out.after.reserve(256 + messages_size(c, end, c.messages.size()));
    write_messages(out.after, c, end, c.messages.size());
    write_tail(out.after, c, false);
    return out;
}

std::string ConversationPieces::joined() const {
    std::string out;
    out.reserve(before.size() + in_file.size() + after.size());
    out += before;
    out += in_file;
    out += after;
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
