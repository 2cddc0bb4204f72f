/*
 * Joins JSON pieces and guards the slot behind a Reply, so that one answer gets through. Each
 * resolve or reject must first win claim, an atomic exchange; the destructor rejects when none
 * did.
 */
#include "commands/invocation.h"

#include <fmt/format.h>

namespace kavo::commands {

std::string join_json_text(std::string_view before, std::string_view middle, std::string_view after) {
    std::string text;
    text.reserve(before.size() + middle.size() + after.size());
    text += before;
    text += middle;
    text += after;
    return text;
}

Reply::~Reply() {
    if (!answered_.load() && slot_) slot_->reject(fmt::format("command {} ended without an answer", command_));
}

bool Reply::resolve(std::string json_text) {
    if (!claim()) return false;
    slot_->resolve(std::move(json_text));
    return true;
}

bool Reply::resolve(std::string_view before, std::string_view middle, std::string_view after) {
    // If two threads answer together, one exchange sees false and goes on; the other returns
    // without touching the slot.
    if (!claim()) return false;
    slot_->resolve(before, middle, after);
    return true;
}

bool Reply::reject(ordered_json value) {
    if (!claim()) return false;
    slot_->reject(std::move(value));
    return true;
}

}  // namespace kavo::commands
