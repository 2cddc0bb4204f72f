/*
 * Turns a message posted by the page into a command to run or a refusal to send back.
 * run_bridge_message hands it to prepare_bridge_call, which has read_bridge_call pull out the id,
 * the name and the arguments text through a SAX handler; the arguments text is then parsed again,
 * as JSON of its own. The id is kept even when the rest fails, since a refusal can only be sent
 * through it. An invocation that comes out goes to the table's dispatch.
 */
#include "commands/bridge_call.h"

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "base/json_document.h"
#include "log/log.h"

namespace kavo::commands {

namespace {

constexpr const char* LOG_TARGET = "kavo_lib::commands";
constexpr const char* TOO_DEEP = "recursion limit exceeded";

// Takes the top-level "id", "cmd" and "args" of the message as the parser
// meets them, builds no tree, and stops at the first level too deep. What was
// met before a fault is kept, so an unreadable call can still be answered.
class CallFields final : public nlohmann::json_sax<ordered_json> {
public:
    // Set only by a top-level value of the right type. The last one wins when a name repeats:
    // "id":1 followed by "id":2 leaves 2.
    std::optional<std::int64_t> id;
    std::optional<std::string> cmd;
    std::optional<std::string> args;
    // Tells a stop for depth from a syntax error, since sax_parse returns false for both.
    bool too_deep = false;

    bool null() override { return member_done(); }
    bool boolean(bool) override { return member_done(); }
    // In JSON text the parser reports only negative integers here; 0 and up arrive as unsigned.
    bool number_integer(number_integer_t value) override {
        if (at_member("id")) id = value;
        return member_done();
    }
    bool number_unsigned(number_unsigned_t value) override {
        // An id above the int64 maximum is skipped, not wrapped to a negative number.
        if (at_member("id") && value <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            id = static_cast<std::int64_t>(value);
        return member_done();
    }
    bool number_float(number_float_t, const string_t&) override { return member_done(); }
    bool string(string_t& value) override {
        if (at_member("cmd")) cmd = std::move(value);
        else if (at_member("args")) args = std::move(value);
        return member_done();
    }
    bool binary(binary_t&) override { return member_done(); }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& name) override {
        // Deeper names are ignored, so {"args":{"cmd":"x"}} names no command.
        if (depth_ == 1) key_ = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool at_member(std::string_view name) const { return depth_ == 1 && root_is_object_ && key_ && *key_ == name; }
    bool member_done() {
        if (depth_ == 1) key_.reset();
        return true;
    }
    bool open(bool object) {
        if (depth_ == 0) root_is_object_ = object;
        // The root is level 1, so exactly MAX_JSON_DEPTH levels still pass; returning false ends
        // the parse.
        if (++depth_ > MAX_JSON_DEPTH) {
            too_deep = true;
            return false;
        }
        if (depth_ == 2) key_.reset();  // a nested value is no field of the call
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    int depth_ = 0;
    bool root_is_object_ = false;
    std::optional<std::string> key_;
};

std::string refusal_text(const std::optional<std::string>& name, std::string_view reason) {
    if (name) return fmt::format("invalid args `args` for command `{}`: {}", *name, reason);
    return fmt::format("invalid bridge call: {}", reason);
}

}  // namespace

Expected<ordered_json, std::string> parse_page_json(std::string_view text) {
    // The document reader stops at MAX_JSON_DEPTH before it descends further.
    auto document = parse_json_document(text);
    if (!document) return unexpected(document.error().text());
    return document->to_ordered_json();
}

std::string call_too_large_text(std::string_view name, std::string_view key) {
    return fmt::format("invalid args `{}` for command `{}`: larger than {} bytes", key, name, MAX_CALL_BYTES);
}

namespace {

// The fields of a message's head: the bridge writes the id and the name first.
CallFields read_head(std::string_view message) {
    // The cut can fall inside a value, so a parse fault is expected and the result dropped. A
    // string cut short is never reported: a long "args" stays unset while the "id" and "cmd"
    // before it are kept.
    const std::string_view head = message.substr(0, 4096);
    CallFields fields;
    (void)ordered_json::sax_parse(head.data(), head.data() + head.size(), &fields);
    return fields;
}

}  // namespace

std::optional<std::string> bridge_call_name(std::string_view message) { return read_head(message).cmd; }

BridgeCall read_bridge_call(std::string_view message, std::optional<std::size_t> size) {
    // Decided before any full parse; a message of exactly MAX_CALL_BYTES is still read.
    if (size.value_or(message.size()) > MAX_CALL_BYTES) {
        // Left unread but for its head.
        CallFields fields = read_head(message);
        BridgeCall call;
        call.id = fields.id;
        call.name = fields.cmd.value_or("");
        call.refusal = fields.cmd ? call_too_large_text(*fields.cmd, "args")
                                  : fmt::format("invalid bridge call: larger than {} bytes", MAX_CALL_BYTES);
        return call;
    }
    BridgeCall call;
    CallFields fields;
    const bool read = ordered_json::sax_parse(message.data(), message.data() + message.size(), &fields);
    call.id = fields.id;
    // Tested before `read`, which is false here too: the other order would report a deep call as
    // "not JSON".
    if (fields.too_deep) {
        call.refusal = refusal_text(fields.cmd, TOO_DEEP);
        return call;
    }
    if (!read) {
        call.refusal = refusal_text(std::nullopt, "not JSON");
        return call;
    }
    // Also reached when "args" is an object and not a string, as the handler takes it only as
    // text.
    if (!fields.cmd || !fields.args) {
        call.refusal = "invalid bridge call: no command name or arguments";
        return call;
    }
    call.name = std::move(*fields.cmd);
    // The first parse saw the arguments as one string, whatever they nest, so their own depth is
    // checked only here.
    auto args = parse_page_json(*fields.args);
    if (!args) {
        call.refusal = refusal_text(call.name, args.error());
        return call;
    }
    call.args = std::move(*args);
    return call;
}

std::optional<Invocation> prepare_bridge_call(std::string_view message, const ReplyFor& reply_for,
                                              const ChannelFor& channel_for, bool* answerable,
                                              std::optional<std::size_t> size) {
    BridgeCall call = read_bridge_call(message, size);
    // Set before the refusal is handled, so the caller can tell a refused call, already answered,
    // from one without an id; both return none.
    if (answerable) *answerable = call.id.has_value();
    if (!call.id) {
        log::warn(LOG_TARGET, "bridge call refused: no id to answer");
        return std::nullopt;
    }
    if (call.refusal) {
        // The refusal may quote the command name as the page sent it, so control characters are
        // escaped for the log; the page gets the text as it is.
        log::warn(LOG_TARGET, "bridge call refused: {}", log::escape_controls(*call.refusal));
        Reply(call.name, reply_for(*call.id)).reject(*call.refusal);
        return std::nullopt;
    }
    Invocation invocation;
    invocation.name = std::move(call.name);
    invocation.payload = std::move(call.args);
    // reply_for runs once for a message with an id: here or in the refusal above, never both.
    invocation.reply = std::make_shared<Reply>(invocation.name, reply_for(*call.id));
    // channel_for is captured by copy, because the invocation may outlive the reference passed in.
    invocation.open_channel = [channel_for](const ordered_json& descriptor) -> std::shared_ptr<Channel> {
        // Only an object with that single integer member opens a channel: {"__kavoChannel": 5}
        // does, while 5.0 or a second member gives null.
        if (!descriptor.is_object() || descriptor.size() != 1) return nullptr;
        auto it = descriptor.find("__kavoChannel");
        if (it == descriptor.end() || !it->is_number_integer()) return nullptr;
        return channel_for(it->get<std::int64_t>());
    };
    return invocation;
}

bool run_bridge_message(std::string_view message, const CommandTable& table, shell::Desktop* desktop,
                        const StateRegistry& states, const ReplyFor& reply_for, const ChannelFor& channel_for) {
    bool answerable = false;
    auto invocation = prepare_bridge_call(message, reply_for, channel_for, &answerable);
    // A refused call still returns true, as it has been answered by now.
    if (!invocation) return answerable;
    if (!table.dispatch(*invocation, desktop, states))
        invocation->reply->reject(command_not_found_text(invocation->name));
    return true;
}

}  // namespace kavo::commands
