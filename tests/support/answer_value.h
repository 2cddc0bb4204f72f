#pragma once
// A command's answer as a JSON value, however the command wrote it.
#include "commands/dispatcher.h"

namespace kavo::test {

inline ordered_json answer_value(commands::CommandValue answer) { return ordered_json::parse(std::move(answer).take_text()); }

// The answer with its value read as JSON, for tests that look into it.
inline Expected<ordered_json, commands::CommandError> as_json(commands::CommandAnswer answer) {
    if (!answer) return unexpected(std::move(answer).error());
    return answer_value(std::move(*answer));
}

}  // namespace kavo::test
