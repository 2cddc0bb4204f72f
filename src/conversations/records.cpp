/*
 * Turns parsed JSON nodes into the saved-conversation records, and the records back into ordered
 * JSON. Each record reader hands a field table to read_fields, and the tables nest: a conversation
 * reads its messages through read_stored_message and its session through read_stored_session,
 * which in turn calls read_agent_node. The writers name their keys by hand, so a key added to a
 * record has to be added both to its table and to its writer, or it is lost on the next load and
 * save.
 */
#include "conversations/records.h"

#include <fmt/format.h>

#include "base/json_fields.h"
#include "sessions/model_json.h"

namespace kavo::conversations {

namespace {

using sessions::Agent;
using sessions::Role;
using sessions::Session;

// The table holds the texts a stored role may have. They have to agree with what
// sessions::role_text gives, which write_conversation uses on the way out.
JsonRead<Role> read_role(const JsonNode& node) {
    static constexpr std::pair<std::string_view, Role> roles[] = {{"me", Role::me}, {"ai", Role::ai}};
    return read_variant(node, roles);
}

// sessions::read_agent works on an ordered_json value, so the node is converted first; its error
// is then tied back to this node through json_error_at.
JsonRead<Agent> read_agent_node(const JsonNode& node) {
    auto agent = sessions::read_agent(node.to_ordered_json());
    if (!agent) return unexpected(json_error_at(node, agent.error()));
    return *agent;
}

// Inside "extra" a repeated key keeps its last value and keys come out sorted.
JsonRead<json> read_extra(const JsonNode& node) { return json(node.to_ordered_json()); }

constexpr auto absent_or_null = FieldPresence::absent_or_null;

}  // namespace

JsonRead<Message> read_stored_message(const JsonNode& node) {
    // Built on the first call and shared by later ones. The translation member is a plain string
    // that stays "" when its key is missing, while the optional members take null as well as a
    // missing key.
    static const JsonFields<Message> fields = {
        text_field("id", &Message::id),
        value_field("role", &Message::role, &read_role),
        text_field("original", &Message::original),
        text_field("translation", &Message::translation, FieldPresence::may_be_absent),
        text_field("language", &Message::language, absent_or_null),
        text_field("date", &Message::date),
        text_field("source", &Message::source, absent_or_null),
        value_field("extra", &Message::extra, &read_extra, absent_or_null),
    };
    return read_fields(node, "struct Message", fields);
}

JsonRead<Session> read_stored_session(const JsonNode& node) {
    static const JsonFields<Session> fields = {
        value_field("agent", &Session::agent, &read_agent_node),
        text_field("id", &Session::id),
        text_field("title", &Session::title),
        text_field("project", &Session::project, absent_or_null),
    };
    return read_fields(node, "struct Session", fields);
}

JsonRead<Conversation> read_conversation(const JsonNode& node) {
    static const JsonFields<Conversation> fields = {
        text_field("id", &Conversation::id),
        text_field("title", &Conversation::title),
        text_field("updated", &Conversation::updated),
        list_field("messages", &Conversation::messages, &read_stored_message),
        value_field("session", &Conversation::session, &read_stored_session, absent_or_null),
    };
    return read_fields(node, "struct Conversation", fields);
}

JsonRead<Head> read_head(const JsonNode& node) {
    // A conversation's own object minus its messages, so a listing need not build them.
    static const JsonFields<Head> fields = {
        text_field("id", &Head::id),
        text_field("title", &Head::title),
        text_field("updated", &Head::updated),
        value_field("session", &Head::session, &read_stored_session, absent_or_null),
    };
    return read_fields(node, "struct Head", fields);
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
        // An unset optional writes no key at all, which reads back as unset; an empty translation
        // is still written as "".
        if (m.language) item["language"] = *m.language;
        item["date"] = m.date;
        if (m.source) item["source"] = *m.source;
        // The member is a json with sorted keys and the output an ordered_json, so the value
        // crosses over as text; parsing that text keeps the sorted order.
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
    // Without a session both agent and project are null; a session that has no project gives its
    // agent's id and a null project.
    out["agent"] = head.session ? ordered_json(std::string(sessions::agent_id(head.session->agent))) : ordered_json(nullptr);
    out["project"] = head.session && head.session->project ? ordered_json(*head.session->project) : ordered_json(nullptr);
    return out;
}

}  // namespace kavo::conversations
