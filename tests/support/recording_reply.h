/*
 * Keeps a command's answer, text or error, and wakes whoever waits for it. make_invocation() ties
 * such a slot to a call, so a test can dispatch, wait() and then read the public fields.
 */
#pragma once
// A reply slot that records what a command answered, for dispatcher tests.
#include <condition_variable>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "commands/invocation.h"

namespace kavo::test {

class RecordingReply : public commands::ReplySlot {
public:
    void resolve(std::string json_text) override {
        std::lock_guard lock(mutex_);
        resolved = std::move(json_text);
        // A count instead of a flag, so a command that answers twice shows up as 2.
        ++answers;
        cv_.notify_all();
    }
    void reject(ordered_json value) override {
        std::lock_guard lock(mutex_);
        rejected = std::move(value);
        ++answers;
        cv_.notify_all();
    }
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        // The condition is checked before sleeping, so an answer given before wait() is not
        // missed. False means the limit passed without one.
        return cv_.wait_for(lock, limit, [&] { return answers > 0; });
    }

    std::optional<std::string> resolved;
    std::optional<ordered_json> rejected;
    int answers = 0;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

// An invocation with JSON arguments whose answer lands in `slot`.
inline commands::Invocation make_invocation(const std::string& name, ordered_json args,
                                  const std::shared_ptr<RecordingReply>& slot) {
    commands::Invocation inv;
    inv.name = name;
    inv.payload = std::move(args);
    inv.reply = std::make_shared<commands::Reply>(name, slot);
    return inv;
}

}  // namespace kavo::test
