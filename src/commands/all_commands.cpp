#include "commands/all_commands.h"

namespace kavo {

void register_all_commands(CommandTable& table) {
    (void)table;
}

}  // namespace kavo
