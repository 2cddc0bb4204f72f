#pragma once
// translate, cancel_translation and detect_direction.
#include "commands/dispatcher.h"

namespace kavo::translate {
void register_translation_commands(commands::CommandTable& table);
}
