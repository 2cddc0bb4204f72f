#pragma once
// What the output of a Codex tool call tells of a call that did not run
// through: the user declined it, it was cut short, or its command exited
// with another code than 0.
#include <optional>

#include "sessions/codex/codex_raw.h"
#include "sessions/model.h"

namespace kavo::sessions::codex {

// None when the call ran, or when the output does not tell.
std::optional<StepOutcome> codex_call_outcome(const Loose& output);

}  // namespace kavo::sessions::codex
