#pragma once
#include "commands/dispatcher.h"

namespace kavo {
// The account, computers, sign-in and announcements commands.
void register_account_commands(CommandTable& table);
}  // namespace kavo
