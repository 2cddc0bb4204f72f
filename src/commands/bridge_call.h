#pragma once
// What the page posts through the bridge: the text {"id": n, "cmd": name,
// "args": text}, where args is the arguments object as JSON text. Read here,
// before anything else, with the one nesting limit, so that no text the page
// can send reaches the program unbounded.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.h"
#include "base/expected.h"
#include "base/json.h"
#include "base/state_registry.h"

namespace kavo::shell {
class Desktop;
}

namespace kavo::commands {

// The largest call the page may post, as the bridge writes it (its JSON
// text, or the raw bytes of a bytes call): 64 MiB. The bridge script refuses
// a larger one before sending it; the program refuses it unread.
inline constexpr std::size_t MAX_CALL_BYTES = 64 * 1024 * 1024;
// A call from this size on is read off the thread that takes the calls
// (CallLanes): reading it takes long enough to hold the calls behind it.
inline constexpr std::size_t LARGE_CALL_BYTES = 256 * 1024;
// "invalid args `{key}` for command `{name}`: larger than 67108864 bytes"
std::string call_too_large_text(std::string_view name, std::string_view key);

// JSON text from the page as a tree, refused past MAX_JSON_DEPTH levels
// before the tree is built. The error is the JSON reader's message.
Expected<ordered_json, std::string> parse_page_json(std::string_view text);

struct BridgeCall {
    // Read even from a message that is otherwise unreadable, as long as it
    // comes before the fault: the bridge script writes it first.
    std::optional<std::int64_t> id;
    std::string name;
    ordered_json args;
    // Set when the call cannot run: the text its promise is rejected with.
    std::optional<std::string> refusal;
};
// `size` is the whole message's when `message` is only its head (a message
// over MAX_CALL_BYTES is refused on its head alone).
BridgeCall read_bridge_call(std::string_view message, std::optional<std::size_t> size = std::nullopt);
// The command a message names, read from its head alone (the bridge writes
// the id and the name first); none when the head does not name one.
std::optional<std::string> bridge_call_name(std::string_view message);

using ReplyFor = std::function<std::shared_ptr<ReplySlot>(std::int64_t id)>;
using ChannelFor = std::function<std::shared_ptr<Channel>(std::int64_t channel_id)>;

// Reads one message into the invocation of its command; none when there is
// nothing to run: a call that cannot run (answered here) or one without an
// id to answer (`answerable` false).
std::optional<Invocation> prepare_bridge_call(std::string_view message, const ReplyFor& reply_for,
                                              const ChannelFor& channel_for, bool* answerable = nullptr,
                                              std::optional<std::size_t> size = std::nullopt);

// Reads one message and runs its command; every call with a readable id is
// answered exactly once through `reply_for(id)`. `channel_for` opens the
// channel the page named with {"__kavoChannel": id}. False when the message
// has no id to answer.
bool run_bridge_message(std::string_view message, const CommandTable& table, shell::Desktop* desktop,
                        const StateRegistry& states, const ReplyFor& reply_for, const ChannelFor& channel_for);

}  // namespace kavo::commands
