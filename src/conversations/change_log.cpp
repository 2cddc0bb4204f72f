#include "conversations/change_log.h"

#include <random>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "conversations/stored_fields.h"
#include "sessions/model_json.h"

namespace kavo::conversations {

namespace {

namespace od = simdjson::ondemand;
namespace rj = sessions::record_json;

// A line of the log as one JSON object, read by `read` (a table of the
// line's fields); false when it does not read or holds more than the object.
template <class Read>
bool read_line(std::string_view line, Read read) {
    auto& parser = rj::LineParser::for_this_thread();
    od::object object;
    return parser.begin(line, object) && read(object) && parser.at_end();
}

// A head line: the head of the file's records, naming the file's conversation.
std::optional<Head> read_head_line(std::string_view line) {
    ConversationText read;
    if (!read_line(line, [&](od::object object) { return stored::read_conversation(object, read, true); }))
        return std::nullopt;
    return std::move(read.head);
}

}  // namespace

std::string change_log_start(std::string_view change_log_id) {
    std::string out = "{\"journal\":";
    sessions::write_json_string(out, change_log_id);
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
            c.messages[it->second].take_text(std::move(m));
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

constexpr rj::Field<SaveLines> CHANGES_FIELDS[] = {
    {"messages", [](od::value value, SaveLines& save) { return stored::read_messages(value, save.messages); }, true},
    {"removed", [](od::value value, SaveLines& save) { return stored::read_ids(value, save.removed); }},
    {"order", [](od::value value, SaveLines& save) { return stored::read_ids(value, save.order.emplace()); }},
};

struct LogStart {
    std::string names;
};

constexpr rj::Field<LogStart> START_FIELDS[] = {
    {"journal",
     [](od::value value, LogStart& start) {
         std::string_view text;
         if (!rj::string_value(value, text)) return false;
         start.names.assign(text);
         return true;
     },
     true},
};

// Applies a log's saves one after another, keeping where each message is
// between saves that only change or add messages, instead of finding them
// all again for each save.
class SaveApplier {
public:
    explicit SaveApplier(ConversationText& c) : c_(c) {}

    void apply(SaveLines save) {
        if (!save.removed.empty() || save.order) {
            apply_changes(c_, std::move(save.messages), save.removed, save.order);
            at_.clear();
            return;
        }
        if (at_.empty() && !c_.messages.empty()) {
            at_.reserve(c_.messages.size() + save.messages.size());
            for (std::size_t i = 0; i < c_.messages.size(); ++i) at_.emplace(c_.messages[i].id, i);
        }
        for (auto& m : save.messages) {
            auto [it, added] = at_.try_emplace(m.id, c_.messages.size());
            if (added) c_.messages.push_back(std::move(m));
            else c_.messages[it->second].take_text(std::move(m));
        }
    }

private:
    ConversationText& c_;
    std::unordered_map<std::string, std::size_t> at_;
};

}  // namespace

LogReading apply_change_log(std::string_view log, std::string_view change_log_id, ConversationText& c) {
    LogReading reading;
    const std::size_t size = log.size();
    auto first = next_line(log);
    if (!first) return reading;
    LogStart start;
    if (!read_line(*first, [&](od::object object) { return rj::read_fields(object, START_FIELDS, start); }) ||
        start.names != change_log_id)
        return reading;
    reading.continues = true;
    reading.whole_bytes = size - log.size();
    SaveApplier applier(c);
    // A save is two lines, the changes and the head after them, held to the
    // rules of the file: applied together or not at all.
    for (;;) {
        if (log.empty()) break;
        auto changes_line = next_line(log);
        auto head_line = changes_line ? next_line(log) : std::nullopt;
        if (!head_line) {
            reading.stopped = "a save cut short";
            break;
        }
        SaveLines save;
        if (!read_line(*changes_line, [&](od::object object) { return rj::read_fields(object, CHANGES_FIELDS, save); })) {
            reading.stopped = "a line of changes that does not read";
            break;
        }
        auto head = read_head_line(*head_line);
        if (!head) {
            reading.stopped = "a head line that does not read";
            break;
        }
        if (head->id != c.head.id) {
            reading.stopped = "a head line naming another conversation";
            break;
        }
        applier.apply(std::move(save));
        c.head = std::move(*head);
        reading.whole_bytes = size - log.size();
        ++reading.saves;
    }
    return reading;
}

std::optional<Head> last_head(std::string_view tail, std::string_view id) {
    // The text after the last line break is a write cut short, or nothing.
    auto end = tail.rfind('\n');
    while (end != std::string_view::npos && end > 0) {
        auto start = tail.rfind('\n', end - 1);
        if (start == std::string_view::npos) return std::nullopt;  // the line may begin before the tail
        std::string_view line = tail.substr(start + 1, end - start - 1);
        if (line.rfind("{\"id\":", 0) == 0) {
            auto head = read_head_line(line);
            if (!head || head->id != id) return std::nullopt;
            return head;
        }
        // A cut line, or a change line: the head line before it.
        end = start;
    }
    return std::nullopt;
}

std::string new_change_log_id() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    return fmt::format("{:016x}", random());
}

}  // namespace kavo::conversations
