#pragma once
// The one door from the interface into the program: finds a command by its
// exact name, decodes its arguments and answers it exactly once.
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "commands/command_error.h"
#include "commands/invocation.h"
#include "base/expected.h"
#include "base/json_errors.h"
#include "base/json.h"
#include "base/state_registry.h"

namespace kavo::shell {
class Desktop;
}

namespace kavo::commands {

// A failed argument. Carries only the inner text; the dispatcher wraps it as
// "invalid args `{key}` for command `{name}`: {text}".
struct ArgumentError : std::runtime_error {
    ArgumentError(std::string key, std::string text) : std::runtime_error(std::move(text)), key(std::move(key)) {}
    std::string key;
};

// JSON text a command has written itself (a whole session, say): the page
// gets it as it is, never read back and printed again. A text may run around
// a piece kept for other answers too (a session's entries, a saved
// conversation's messages as its file holds them): `text`, then `shared`
// (or only its part `shared_part`), then `after`, joined once, where the
// answer is sent.
struct RawJson {
    std::string text;
    std::shared_ptr<const std::string> shared = nullptr;
    std::string after = {};
    std::optional<std::string_view> shared_part = std::nullopt;

    std::string_view shared_text() const { return shared_part ? *shared_part : std::string_view(*shared); }
};

// What a command answers: a JSON value, or JSON text already written.
class CommandValue {
public:
    CommandValue(ordered_json value) : value_(std::move(value)) {}
    CommandValue(RawJson raw) : value_(std::move(raw)) {}

    bool is_raw() const { return std::holds_alternative<RawJson>(value_); }
    // The answer as JSON text; raw text is moved out, not copied, unless it
    // must be joined around a shared piece.
    std::string take_text() &&;
    // Hands the answer to `reply`, a shared piece joined only there.
    bool resolve(Reply& reply) &&;

private:
    std::variant<ordered_json, RawJson> value_;
};

std::string to_json_text(CommandValue value);

using CommandAnswer = Expected<CommandValue, CommandError>;

// What a body sees of its call. Decoding failures throw ArgumentError, which
// the dispatcher turns into the argument-error answer; the body then never ran
// past that point.
class CommandCall {
public:
    CommandCall(Invocation& invocation, shell::Desktop* desktop, const StateRegistry& states)
        : invocation_(invocation), desktop_(desktop), states_(states) {}
    CommandCall(const CommandCall&) = delete;
    CommandCall& operator=(const CommandCall&) = delete;
    ~CommandCall();

    const std::string& name() const { return invocation_.name; }

    // The argument under `key`, present, of any JSON kind.
    const ordered_json& value(std::string_view key) const;
    std::string text(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::shared_ptr<Channel> channel(std::string_view key) const;
    // Raw bytes with their headers; only for commands that take a bytes payload.
    const RawBody& bytes() const;
    // What the command's prelude answered; empty without one.
    const std::shared_ptr<void>& prepared() const { return invocation_.prepared; }

    shell::Desktop& desktop() const;

    // Runs `step` once the body's answer has been handed to the reply (also
    // after an argument failure or a throw): for work that must come after
    // the answer in the page's order. Steps run in the order given.
    void after_answer(std::function<void()> step) { after_answer_.push_back(std::move(step)); }
    void run_after_answer();

    template <class T>
    T& state(std::string_view field = "state") const {
        auto value = states_.template get<T>();
        if (!value) throw ArgumentError(std::string(field), state_missing_text());
        held_.push_back(value);
        return *value;
    }

    // The registered T, or null where none is (state that only some builds
    // register).
    template <class T>
    T* find_state() const {
        auto value = states_.template get<T>();
        if (!value) return nullptr;
        held_.push_back(value);
        return value.get();
    }

private:
    std::string state_missing_text() const;
    Invocation& invocation_;
    shell::Desktop* desktop_;
    const StateRegistry& states_;
    mutable std::vector<std::shared_ptr<void>> held_;
    std::vector<std::function<void()>> after_answer_;
};

using CommandBody = std::function<CommandAnswer(CommandCall&)>;
// Runs on the dispatching thread, in the order calls arrive, before an
// asynchronous body is spawned: for work a later call must already see (a
// translation's cancel handle, which cancel_translation may fire before the
// task has started). It may refuse the call with ArgumentError; the body then
// never runs. Its answer reaches the body as CommandCall::prepared().
using CommandPrelude = std::function<std::shared_ptr<void>(CommandCall&)>;

class CommandTable {
public:
    // sync: runs on the dispatching thread. async: a task on the runtime's
    // pool. network: a task on the pool of work that waits on the network.
    // stream: a network task that may hold its thread for as long as the
    // service keeps it waiting; such tasks take only a share of that pool.
    enum class Mode { sync, async, network, stream };

    void add(std::string name, Mode mode, CommandBody body);
    // An asynchronous (or network) command whose prelude runs before it is spawned.
    void add(std::string name, Mode mode, CommandPrelude prelude, CommandBody body);
    bool contains(std::string_view name) const;
    // The command's mode; none for a name not in the table.
    std::optional<Mode> mode_of(std::string_view name) const;
    std::size_t size() const { return entries_.size(); }
    // Every command's name, sorted.
    std::vector<std::string> names() const;

    // The commands named keep the order of their calls among themselves
    // (each command's own calls always do): a call taken out of the page's
    // order (a large one, read elsewhere) holds back the later calls of
    // these, and of no other.
    void keep_in_order(std::initializer_list<std::string_view> names);
    // The order a command's calls keep: its own name unless it shares one.
    std::string order_of(std::string_view name) const;

    // False for a name not in the table: the invocation is left untouched for
    // the shell to answer "Command {} not found".
    bool dispatch(Invocation& invocation, shell::Desktop* desktop, const StateRegistry& states) const;

private:
    struct Entry {
        Mode mode;
        CommandBody body;
        CommandPrelude prelude;
    };
    std::unordered_map<std::string, std::shared_ptr<const Entry>> entries_;
    std::unordered_map<std::string, std::string> orders_;
};

// Runs one body and delivers its answer; used by both modes.
void run_command(const CommandBody& body, Invocation& invocation, shell::Desktop* desktop, const StateRegistry& states);

std::string command_not_found_text(std::string_view name);

}  // namespace kavo::commands
