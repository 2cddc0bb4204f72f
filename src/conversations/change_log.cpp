#include "conversations/change_log.h"

#include <random>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <simdjson.h>

#include "base/json_document.h"
#include "sessions/model_json.h"

namespace kavo::conversations {

namespace {

namespace dom = simdjson::dom;

dom::parser& parser() {
    thread_local dom::parser one;
    return one;
}

bool read_ids(dom::element value, std::vector<std::string>& out) {
    if (!value.is_array()) return false;
    for (auto item : dom::array(value)) {
        if (!item.is_string()) return false;
        out.emplace_back(std::string_view(item));
    }
    return true;
}

// A head line, read by the records' reader.
std::optional<Head> read_head_line(std::string_view line) {
    auto doc = parse_json_document(line);
    if (!doc) return std::nullopt;
    auto head = read_head(*doc);
    if (!head) return std::nullopt;
    return std::move(*head);
}

}  // namespace

std::string change_log_start(std::string_view token) {
    std::string out = "{\"journal\":";
    sessions::write_json_string(out, token);
    out += "}\n";
    return out;
}

std::string change_lines(const Changes& changes) {
    std::string out = "{\"messages\":[";
    for (std::size_t i = 0; i < changes.messages.size(); ++i) {
        if (i) out += ',';
        out += message_json(changes.messages[i]);
    }
    out += ']';
    auto ids = [&out](std::string_view key, const std::vector<std::string>& list) {
        out += fmt::format(",\"{}\":[", key);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ',';
            sessions::write_json_string(out, list[i]);
        }
        out += ']';
    };
    if (!changes.removed.empty()) ids("removed", changes.removed);
    if (changes.order) ids("order", *changes.order);
    out += "}\n";
    out += head_json(changes.head);
    out += '\n';
    return out;
}

void apply_changes(ConversationText& c, std::vector<MessageText> messages, const std::vector<std::string>& removed,
                   const std::optional<std::vector<std::string>>& order) {
    if (!removed.empty()) {
        std::unordered_set<std::string_view> gone(removed.begin(), removed.end());
        std::erase_if(c.messages, [&](const MessageText& m) { return gone.count(m.id) != 0; });
    }
    // The map's keys view the messages' ids: room for all of them first, so
    // that no id moves while the map holds it.
    c.messages.reserve(c.messages.size() + messages.size());
    std::unordered_map<std::string_view, std::size_t> at;
    at.reserve(c.messages.size() + messages.size());
    for (std::size_t i = 0; i < c.messages.size(); ++i) at.emplace(c.messages[i].id, i);
    for (auto& m : messages) {
        if (auto it = at.find(m.id); it != at.end()) {
            c.messages[it->second].json = std::move(m.json);
            continue;
        }
        c.messages.push_back(std::move(m));
        at.emplace(c.messages.back().id, c.messages.size() - 1);
    }
    if (!order) return;
    std::vector<std::size_t> sequence;
    sequence.reserve(c.messages.size());
    std::vector<bool> taken(c.messages.size(), false);
    for (const auto& id : *order) {
        auto it = at.find(id);
        if (it == at.end() || taken[it->second]) continue;
        taken[it->second] = true;
        sequence.push_back(it->second);
    }
    // Nothing is dropped by an order that leaves a message out.
    for (std::size_t i = 0; i < c.messages.size(); ++i)
        if (!taken[i]) sequence.push_back(i);
    std::vector<MessageText> ordered;
    ordered.reserve(c.messages.size());
    for (std::size_t i : sequence) ordered.push_back(std::move(c.messages[i]));
    c.messages = std::move(ordered);
}

namespace {

// One line of the log and what follows it; none when no line break ends it
// (a write cut short).
std::optional<std::string_view> next_line(std::string_view& rest) {
    const auto end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return line;
}

struct SaveLines {
    std::vector<MessageText> messages;
    std::vector<std::string> removed;
    std::optional<std::vector<std::string>> order;
};

std::optional<SaveLines> read_changes_line(std::string_view line) {
    simdjson::padded_string padded(line);
    dom::element root;
    if (parser().parse(padded).get(root) != simdjson::SUCCESS || !root.is_object()) return std::nullopt;
    dom::object object(root);
    dom::element messages;
    if (object["messages"].get(messages) != simdjson::SUCCESS || !messages.is_array()) return std::nullopt;
    SaveLines save;
    for (auto item : dom::array(messages)) {
        std::string_view id;
        if (!item.is_object() || dom::object(item)["id"].get(id) != simdjson::SUCCESS) return std::nullopt;
        save.messages.push_back({std::string(id), simdjson::minify(item)});
    }
    dom::element list;
    if (object["removed"].get(list) == simdjson::SUCCESS && !read_ids(list, save.removed)) return std::nullopt;
    if (object["order"].get(list) == simdjson::SUCCESS && !read_ids(list, save.order.emplace())) return std::nullopt;
    return save;
}

}  // namespace

LogReading apply_change_log(std::string_view log, std::string_view token, ConversationText& c) {
    LogReading reading;
    const std::size_t size = log.size();
    auto first = next_line(log);
    if (!first) return reading;
    {
        simdjson::padded_string padded(*first);
        dom::element root;
        std::string_view named;
        if (parser().parse(padded).get(root) != simdjson::SUCCESS || !root.is_object() ||
            dom::object(root)["journal"].get(named) != simdjson::SUCCESS || named != token)
            return reading;
    }
    reading.continues = true;
    reading.whole_bytes = size - log.size();
    // A save is two lines, the changes and the head after them: applied
    // together or not at all.
    for (;;) {
        auto changes_line = next_line(log);
        if (!changes_line) break;
        auto head_line = next_line(log);
        if (!head_line) break;
        auto save = read_changes_line(*changes_line);
        if (!save) break;
        auto head = read_head_line(*head_line);
        if (!head) break;
        apply_changes(c, std::move(save->messages), save->removed, save->order);
        c.head = std::move(*head);
        reading.whole_bytes = size - log.size();
        ++reading.saves;
    }
    return reading;
}

std::optional<Head> last_head(std::string_view tail) {
    // The text after the last line break is a write cut short, or nothing.
    auto end = tail.rfind('\n');
    while (end != std::string_view::npos && end > 0) {
        auto start = tail.rfind('\n', end - 1);
        if (start == std::string_view::npos) return std::nullopt;  // the line may begin before the tail
        std::string_view line = tail.substr(start + 1, end - start - 1);
        if (line.rfind("{\"id\":", 0) == 0) return read_head_line(line);
        // A cut line, or a change line: the head line before it.
        end = start;
    }
    return std::nullopt;
}

std::string new_journal_token() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    return fmt::format("{:016x}", random());
}

}  // namespace kavo::conversations
