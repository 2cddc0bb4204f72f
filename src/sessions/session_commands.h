#pragma once
// The session commands: the sidebar's list, opening a session, attaching to
// the last one worked in, and a session's pictures.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "commands/dispatcher.h"
#include "sessions/follower.h"
#include "sessions/model.h"
#include "sessions/update_delivery.h"

namespace kavo::shell {
class Desktop;
}
namespace kavo::state {
struct AppState;
}

namespace kavo::sessions {

inline constexpr std::size_t LIST_LIMIT = 200;
inline constexpr std::size_t ATTACH_WINDOW = 8;

// The `agent` argument under `key`, read with read_agent; a refused value
// ends the command with the dispatcher's argument text.
Agent read_agent_arg(const commands::CommandCall& call, std::string_view key);

// The answer of open_session and follow_sessions: null, or the update's JSON
// text as written, never read back.
commands::CommandValue write_session_update_reply(const std::optional<SessionUpdate>& update);
commands::CommandValue write_session_update_reply(const std::optional<SessionUpdate>& update,
                                        const std::shared_ptr<const std::string>& entries_json);

// The command bodies past their arguments. `open_session` and
// `follow_sessions` give the update (entries marked) and, when one
// was made, the hold that keeps later updates behind it until it is answered.
struct WholeAnswer {
    std::optional<SessionUpdate> update;
    // When set, the update's entries as JSON text (the update holds none).
    std::shared_ptr<const std::string> entries_json;
    std::optional<AnswerHold> hold;
    std::uint64_t bytes_read = 0;  // by the whole reads made for it
};
// `scanned`, when given, receives how many record files the scan found when
// the listing was made afresh (0 when the last one still stood).
ordered_json list_sessions(shell::Desktop& desktop, state::AppState& state, Agent agent, std::size_t* scanned = nullptr);
WholeAnswer open_session(shell::Desktop& desktop, state::AppState& state, Agent agent, const std::string& id);
WholeAnswer follow_sessions(shell::Desktop& desktop, state::AppState& state);

// list_sessions, open_session, follow_sessions and session_picture.
void register_session_commands(commands::CommandTable& table);

}  // namespace kavo::sessions
