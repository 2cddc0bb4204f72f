#include "commands/invocation.h"

#include <fmt/format.h>

namespace kavo {

Reply::~Reply() {
    if (!answered_.load() && slot_) slot_->reject(fmt::format("command {} ended without an answer", command_));
}

bool Reply::resolve(std::string json_text) {
    if (!claim()) return false;
    slot_->resolve(std::move(json_text));
    return true;
}

bool Reply::reject(ordered_json value) {
    if (!claim()) return false;
    slot_->reject(std::move(value));
    return true;
}

}  // namespace kavo
