#pragma once
#include "commands/dispatcher.h"

namespace kavo {
// Fills the table with every command of the program.
void register_all_commands(CommandTable& table);
}  // namespace kavo
