#pragma once
#include "commands/dispatcher.h"

namespace kavo::account {
// The account, computers, sign-in and announcements commands.
void register_account_commands(commands::CommandTable& table);
}  // namespace kavo::account
