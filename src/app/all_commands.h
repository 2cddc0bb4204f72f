#pragma once
#include "commands/dispatcher.h"

namespace kavo::app {
// Fills the table with every command of the program.
void register_all_commands(commands::CommandTable& table);
}  // namespace kavo::app
