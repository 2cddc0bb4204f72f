#pragma once
// translate, cancel_translation and detect_direction.
#include "commands/dispatcher.h"

namespace kavo {
void register_translation_commands(CommandTable& table);
}
