#pragma once
// What the output of a Codex tool call tells of a call that did not run
// through: the user declined it or it was cut short; or that its command
// exited with another code than 0.
#include <optional>
#include <string_view>

#include "sessions/codex/codex_raw.h"
#include "sessions/model.h"

namespace kavo::sessions::codex {

// None when the call ran, or when the output does not tell.
std::optional<CallOutcome> codex_call_outcome(std::string_view call, const Loose& output);

}  // namespace kavo::sessions::codex
