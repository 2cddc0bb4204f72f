/*
 * Looks up a command by name, runs its body on a CommandCall wrapped around the invocation, and
 * turns the returned value, error or standard exception into an answer on the reply. A sync entry
 * runs in place; for the other modes dispatch first runs the prelude, if there is one, then moves
 * the invocation into a task for the runtime. Either way the body runs inside run_command, which
 * answers before it runs the steps the body left for afterwards. The orders are a separate map
 * that dispatch itself does not consult.
 */
#include "commands/dispatcher.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "log/log.h"
#include "base/runtime.h"

namespace kavo::commands {

std::string CommandValue::take_text() && {
    auto* raw = std::get_if<RawJson>(&value_);
    if (!raw) return kavo::to_json_text(std::get<ordered_json>(value_));
    if (!raw->shared) return std::move(raw->text);
    return join_json_text(raw->text, raw->shared_text(), raw->after);
}

bool CommandValue::resolve(Reply& reply) && {
    auto* raw = std::get_if<RawJson>(&value_);
    // Only a text with a shared piece goes out in three parts, which leaves the joining to the
    // slot; the rest becomes one string first.
    if (raw && raw->shared) return reply.resolve(raw->text, raw->shared_text(), raw->after);
    return reply.resolve(std::move(*this).take_text());
}

std::string to_json_text(CommandValue value) { return std::move(value).take_text(); }

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

const ordered_json& CommandCall::value(std::string_view key) const {
    // Checked before std::get below, whose own exception would be answered as an "internal"
    // failure instead of an argument error.
    if (std::holds_alternative<RawBody>(invocation_.payload))
        throw ArgumentError(std::string(key),
                            fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                        invocation_.name, key));
    const auto& args = std::get<ordered_json>(invocation_.payload);
    if (args.is_object()) {
        auto it = args.find(key);
        if (it != args.end()) return *it;
    }
    // Arguments that are no JSON object, such as an array or null, end here too, as if the key
    // were missing.
    throw ArgumentError(std::string(key), fmt::format("command {} missing required key {}", invocation_.name, key));
}

std::string CommandCall::text(std::string_view key) const {
    const auto& v = value(key);
    if (!v.is_string()) throw ArgumentError(std::string(key), invalid_type(v, "a string"));
    return v.get<std::string>();
}

bool CommandCall::boolean(std::string_view key) const {
    const auto& v = value(key);
    if (!v.is_boolean()) throw ArgumentError(std::string(key), invalid_type(v, "a boolean"));
    return v.get<bool>();
}

std::shared_ptr<Channel> CommandCall::channel(std::string_view key) const {
    const auto& v = value(key);
    // An invocation without an opener gives null, and so the same argument error as a value that
    // is no channel.
    std::shared_ptr<Channel> ch = invocation_.open_channel ? invocation_.open_channel(v) : nullptr;
    if (!ch) throw ArgumentError(std::string(key), invalid_type(v, "a channel"));
    return ch;
}

const RawBody& CommandCall::bytes() const {
    if (auto* raw = std::get_if<RawBody>(&invocation_.payload)) return *raw;
    throw ArgumentError("body", fmt::format("command {} expected a raw bytes payload", invocation_.name));
}

shell::Desktop& CommandCall::desktop() const {
    if (!desktop_) throw ArgumentError("app", "the application handle is not available");
    return *desktop_;
}

std::string CommandCall::state_missing_text() const {
    return fmt::format("state not managed for command `{}`; it is registered at start-up", invocation_.name);
}

CommandCall::~CommandCall() { run_after_answer(); }

void CommandCall::run_after_answer() {
    // Emptying the member first makes a second run harmless: run_command calls this, then the
    // destructor calls it again and finds nothing. It also lets a step add another step without
    // disturbing the loop; that one waits for the next run.
    auto steps = std::exchange(after_answer_, {});
    for (auto& step : steps) {
        try {
            step();
        } catch (const std::exception& e) {
            log::error("kavo_lib::commands", "command {}: a step after the answer failed: {}", invocation_.name,
                       e.what());
        }
    }
}

void run_command(const CommandBody& body, Invocation& invocation, shell::Desktop* desktop, const StateRegistry& states) {
    auto& reply = *invocation.reply;
    CommandCall call(invocation, desktop, states);
    try {
        CommandAnswer answer = body(call);
        if (answer) std::move(*answer).resolve(reply);
        else reply.reject(serialize_command_error(answer.error()));
    } catch (const ArgumentError& e) {
        // This answer is a plain string, while the other failures are objects with code and
        // detail. The handler has to stand before the one for std::exception, which is a base of
        // ArgumentError and would catch it first.
        reply.reject(fmt::format("invalid args `{}` for command `{}`: {}", e.key, invocation.name, e.what()));
    } catch (const std::exception& e) {
        log::error("kavo_lib::commands", "command {} failed: {}", invocation.name, e.what());
        reply.reject(serialize_command_error(command_error("internal", e.what())));
    }
    // Reached after an answer or a caught exception alike, while the call still holds the states
    // its body asked for.
    call.run_after_answer();
}

void CommandTable::add(std::string name, Mode mode, CommandBody body) {
    // Adding a name again replaces its entry; a task already started keeps the old one through its
    // own pointer.
    entries_[std::move(name)] = std::make_shared<const Entry>(Entry{mode, std::move(body), nullptr});
}

void CommandTable::add(std::string name, Mode mode, CommandPrelude prelude, CommandBody body) {
    if (mode == Mode::sync) mode = Mode::async;  // a prelude only goes before a task
    entries_[std::move(name)] = std::make_shared<const Entry>(Entry{mode, std::move(body), std::move(prelude)});
}

bool CommandTable::contains(std::string_view name) const { return entries_.count(std::string(name)) != 0; }

std::optional<CommandTable::Mode> CommandTable::mode_of(std::string_view name) const {
    auto it = entries_.find(std::string(name));
    if (it == entries_.end()) return std::nullopt;
    return it->second->mode;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& [name, entry] : entries_) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

void CommandTable::keep_in_order(std::initializer_list<std::string_view> names) {
    if (names.size() == 0) return;
    // The first name doubles as the key of the group: after keep_in_order({"a", "b"}),
    // order_of("b") gives "a", while an unlisted "c" gives "c". A name listed again in a later
    // group moves to that group.
    const std::string order(*names.begin());
    for (std::string_view name : names) orders_[std::string(name)] = order;
}

std::string CommandTable::order_of(std::string_view name) const {
    auto it = orders_.find(std::string(name));
    return it == orders_.end() ? std::string(name) : it->second;
}

bool CommandTable::dispatch(Invocation& invocation, shell::Desktop* desktop, const StateRegistry& states) const {
    auto it = entries_.find(invocation.name);
    if (it == entries_.end()) return false;
    // The task below captures this pointer, so the body outlives any replacement of the entry in
    // the table.
    auto entry = it->second;
    if (entry->mode == Mode::sync) {
        run_command(entry->body, invocation, desktop, states);
        return true;
    }
    if (entry->prelude) {
        // A refusal here answers as the body's own would, and nothing is spawned.
        try {
            // This CommandCall ends with the block, and the states it held are let go with it; the
            // body gets a new one. Whatever the body needs from the prelude must travel in
            // prepared.
            CommandCall call(invocation, desktop, states);
            invocation.prepared = entry->prelude(call);
        } catch (const ArgumentError& e) {
            invocation.reply->reject(fmt::format("invalid args `{}` for command `{}`: {}", e.key, invocation.name, e.what()));
            // True although the command was refused: the name was found and the reply answered,
            // and false would mean an unknown command.
            return true;
        } catch (const std::exception& e) {
            log::error("kavo_lib::commands", "command {} failed: {}", invocation.name, e.what());
            invocation.reply->reject(serialize_command_error(command_error("internal", e.what())));
            return true;
        }
    }
    // From here on the caller's invocation is moved from and no longer has its reply, so a
    // prelude's result must be stored before this line. Sharing the moved invocation lets the task
    // be copied without copying the payload.
    auto moved = std::make_shared<Invocation>(std::move(invocation));
    // The desktop pointer and the states are not owned by the task, so both must outlive it.
    auto task = [entry, moved, desktop, &states] { run_command(entry->body, *moved, desktop, states); };
    if (entry->mode == Mode::network) runtime::spawn_network(std::move(task));
    else if (entry->mode == Mode::stream) runtime::spawn_stream(std::move(task));
    else runtime::spawn(std::move(task));
    return true;
}

}  // namespace kavo::commands
