/*
 * Reads an agent from JSON given either as its name or as an object whose one key is the name and
 * whose value is null, so "codex" and {"codex": null} mean the same.
 */
#include <fmt/format.h>

#include "commands/dispatcher.h"
#include "sessions/model.h"

namespace kavo::sessions {

namespace {

Expected<Agent, std::string> agent_from_name(const std::string& name) {
    if (name == "claude-code") return Agent::claude_code;
    if (name == "codex") return Agent::codex;
    return unexpected(fmt::format("unknown variant `{}`, expected `claude-code` or `codex`", name));
}

}  // namespace

Expected<Agent, std::string> read_agent(const ordered_json& value) {
    if (value.is_string()) return agent_from_name(value.get_ref<const std::string&>());
    if (value.is_object()) {
        if (value.size() != 1) return unexpected(std::string("invalid value: map, expected map with a single key"));
        auto member = value.begin();
        auto agent = agent_from_name(member.key());
        // The name is checked before the value, so {"x": 1} reports the unknown name and {"codex":
        // 1} the wrong value type.
        if (!agent) return agent;
        if (!member.value().is_null()) return unexpected(invalid_type(member.value(), "unit"));
        return agent;
    }
    return unexpected(invalid_type(value, "string or map"));
}

}  // namespace kavo::sessions
