/*
 * Fills the given table with the core commands, in one call.
 */
#include "commands/all_commands.h"

#include "commands/core_commands.h"

namespace kavo {

void register_all_commands(CommandTable& table) {
    register_core_commands(table);
}

}  // namespace kavo
