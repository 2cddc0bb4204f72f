#pragma once
#include "commands/dispatcher.h"

namespace kavo::shell {
// Commands that only the end-to-end test build has, to drive the bridge.
void register_test_commands(CommandTable& table);
}  // namespace kavo::shell
