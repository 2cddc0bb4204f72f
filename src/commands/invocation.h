#pragma once
// One call of the interface, as the shell hands it to the dispatcher.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.h"

namespace kavo::commands {

// `before`, `middle` and `after` as one text.
std::string join_json_text(std::string_view before, std::string_view middle, std::string_view after);

// Where an answer goes. The shell's slot resolves or rejects the page's
// promise; tests record what arrives.
class ReplySlot {
public:
    virtual ~ReplySlot() = default;
    virtual void resolve(std::string json_text) = 0;
    // JSON text in three pieces; a slot that writes the text into a message
    // of its own joins them there, so a whole session is copied once.
    virtual void resolve(std::string_view before, std::string_view middle, std::string_view after) {
        resolve(join_json_text(before, middle, after));
    }
    virtual void reject(ordered_json value) = 0;
};

// Takes exactly one answer. One that is dropped unanswered (a body that threw,
// a task that never ran) rejects, so the page's promise always settles.
class Reply {
public:
    Reply(std::string command, std::shared_ptr<ReplySlot> slot)
        : command_(std::move(command)), slot_(std::move(slot)) {}
    ~Reply();
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    // Both answer at most once; later answers are ignored and report false.
    bool resolve(std::string json_text);
    bool resolve(std::string_view before, std::string_view middle, std::string_view after);
    bool reject(ordered_json value);
    bool answered() const { return answered_.load(); }

private:
    bool claim() { return !answered_.exchange(true); }
    std::string command_;
    std::shared_ptr<ReplySlot> slot_;
    std::atomic<bool> answered_{false};
};

// Streams JSON messages back to the page while a command runs. The shell keeps
// them in order and ahead of the command's own answer.
class Channel {
public:
    virtual ~Channel() = default;
    virtual void send(const ordered_json& message) = 0;
};

struct RawBody {
    std::string bytes;
    std::map<std::string, std::string> headers;  // names in lower case
};

struct Invocation {
    std::string name;
    std::variant<ordered_json, RawBody> payload;
    std::shared_ptr<Reply> reply;
    // Turns a channel argument (the page's channel descriptor) into a Channel;
    // empty pointer when the value is no channel.
    std::function<std::shared_ptr<Channel>(const ordered_json&)> open_channel;
    // What an asynchronous command's prelude prepared on the dispatching
    // thread, for its body (CommandTable::add with a prelude).
    std::shared_ptr<void> prepared;
};

}  // namespace kavo::commands
