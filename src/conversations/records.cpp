#include "conversations/records.h"

#include <fmt/format.h>

#include "base/json_errors.h"
#include "sessions/model_json.h"

namespace kavo::conversations {

namespace {

using sessions::Role;
using sessions::Session;

// Optional members: absent and null both read as none.
Expected<std::optional<std::string>, JsonReadError> optional_string(const JsonRecord& record, std::string_view key) {
    auto found = record.find(key);
    if (!found) return unexpected(std::move(found.error()));
    if (!*found || (*found)->is_null()) return std::optional<std::string>{};
    auto text = read_string(**found);
    if (!text) return unexpected(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
}

Expected<std::string, JsonReadError> required_string(const JsonRecord& record, std::string_view key) {
    auto found = record.require(key);
    if (!found) return unexpected(std::move(found.error()));
    return read_string(**found);
}

Expected<Role, JsonReadError> read_role(const JsonNode& node) {
    auto text = read_string(node);
    if (!text) return unexpected(std::move(text.error()));
    if (*text == "me") return Role::me;
    if (*text == "ai") return Role::ai;
    return unexpected(json_error_at(node, fmt::format("unknown variant `{}`, expected `me` or `ai`", *text)));
}

Expected<std::optional<Session>, JsonReadError> optional_session(const JsonRecord& record) {
    auto found = record.find("session");
    if (!found) return unexpected(std::move(found.error()));
    if (!*found || (*found)->is_null()) return std::optional<Session>{};
    auto session = read_stored_session(**found);
    if (!session) return unexpected(std::move(session.error()));
    return std::optional<Session>(std::move(*session));
}

Expected<Message, JsonReadError> read_message(const JsonNode& node) {
    auto record = JsonRecord::open(node, "struct Message");
    if (!record) return unexpected(std::move(record.error()));
    Message m;
    auto id = required_string(*record, "id");
    if (!id) return unexpected(std::move(id.error()));
    m.id = std::move(*id);
    auto role_node = record->require("role");
    if (!role_node) return unexpected(std::move(role_node.error()));
    auto role = read_role(**role_node);
    if (!role) return unexpected(std::move(role.error()));
    m.role = *role;
    auto original = required_string(*record, "original");
    if (!original) return unexpected(std::move(original.error()));
    m.original = std::move(*original);
    auto translation = record->find("translation");
    if (!translation) return unexpected(std::move(translation.error()));
    if (*translation) {
        auto text = read_string(**translation);
        if (!text) return unexpected(std::move(text.error()));
        m.translation = std::move(*text);
    }
    auto date = required_string(*record, "date");
    if (!date) return unexpected(std::move(date.error()));
    m.date = std::move(*date);
    auto source = optional_string(*record, "source");
    if (!source) return unexpected(std::move(source.error()));
    m.source = std::move(*source);
    auto extra = record->find("extra");
    if (!extra) return unexpected(std::move(extra.error()));
    // Inside "extra" a repeated key keeps its last value and keys come out sorted.
    if (*extra && !(*extra)->is_null()) m.extra = json((*extra)->to_ordered_json());
    return m;
}

}  // namespace

Expected<Session, JsonReadError> read_stored_session(const JsonNode& node) {
    auto record = JsonRecord::open(node, "struct Session");
    if (!record) return unexpected(std::move(record.error()));
    Session s;
    auto agent_node = record->require("agent");
    if (!agent_node) return unexpected(std::move(agent_node.error()));
    auto agent = sessions::read_agent((*agent_node)->to_ordered_json());
    if (!agent) return unexpected(json_error_at(**agent_node, agent.error()));
    s.agent = *agent;
    auto id = required_string(*record, "id");
    if (!id) return unexpected(std::move(id.error()));
    s.id = std::move(*id);
    auto title = required_string(*record, "title");
    if (!title) return unexpected(std::move(title.error()));
    s.title = std::move(*title);
    auto project = optional_string(*record, "project");
    if (!project) return unexpected(std::move(project.error()));
    s.project = std::move(*project);
    return s;
}

Expected<Conversation, JsonReadError> read_conversation(const JsonNode& node) {
    auto record = JsonRecord::open(node, "struct Conversation");
    if (!record) return unexpected(std::move(record.error()));
    Conversation c;
    for (auto [key, field] : {std::pair<std::string_view, std::string*>{"id", &c.id},
                              {"title", &c.title},
                              {"updated", &c.updated}}) {
        auto text = required_string(*record, key);
        if (!text) return unexpected(std::move(text.error()));
        *field = std::move(*text);
    }
    auto messages = record->require("messages");
    if (!messages) return unexpected(std::move(messages.error()));
    if (!(*messages)->is_array())
        return unexpected(json_error_at(**messages, invalid_type((*messages)->shape(), "a sequence")));
    for (const auto& item : (*messages)->items) {
        auto message = read_message(item);
        if (!message) return unexpected(std::move(message.error()));
        c.messages.push_back(std::move(*message));
    }
    auto session = optional_session(*record);
    if (!session) return unexpected(std::move(session.error()));
    c.session = std::move(*session);
    return c;
}

Expected<Head, JsonReadError> read_head(const JsonNode& node) {
    auto record = JsonRecord::open(node, "struct Head");
    if (!record) return unexpected(std::move(record.error()));
    Head h;
    for (auto [key, field] : {std::pair<std::string_view, std::string*>{"id", &h.id},
                              {"title", &h.title},
                              {"updated", &h.updated}}) {
        auto text = required_string(*record, key);
        if (!text) return unexpected(std::move(text.error()));
        *field = std::move(*text);
    }
    auto session = optional_session(*record);
    if (!session) return unexpected(std::move(session.error()));
    h.session = std::move(*session);
    return h;
}

ordered_json write_conversation(const Conversation& c) {
    ordered_json out = ordered_json::object();
    out["id"] = c.id;
    out["title"] = c.title;
    out["updated"] = c.updated;
    ordered_json messages = ordered_json::array();
    for (const auto& m : c.messages) {
        ordered_json item = ordered_json::object();
        item["id"] = m.id;
        item["role"] = std::string(sessions::role_text(m.role));
        item["original"] = m.original;
        item["translation"] = m.translation;
        item["date"] = m.date;
        if (m.source) item["source"] = *m.source;
        if (m.extra) item["extra"] = ordered_json::parse(to_json_text(*m.extra));
        messages.push_back(std::move(item));
    }
    out["messages"] = std::move(messages);
    if (c.session) out["session"] = sessions::session_json(*c.session);
    return out;
}

ordered_json write_summary(const Head& head) {
    ordered_json out = ordered_json::object();
    out["id"] = head.id;
    out["title"] = head.title;
    out["updated"] = head.updated;
    out["agent"] = head.session ? ordered_json(std::string(sessions::agent_id(head.session->agent))) : ordered_json(nullptr);
    out["project"] = head.session && head.session->project ? ordered_json(*head.session->project) : ordered_json(nullptr);
    return out;
}

}  // namespace kavo::conversations
