#pragma once
#include "commands/dispatcher.h"

namespace kavo::updates {

// check_for_update and install_update; both use the registered `Pending`.
void register_update_commands(commands::CommandTable& table);

}  // namespace kavo::updates
