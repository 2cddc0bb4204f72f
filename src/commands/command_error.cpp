/*
 * Builds the JSON a failed command answers with, writing a missing detail as an explicit null.
 */
#include "commands/command_error.h"

namespace kavo::commands {

ordered_json serialize_command_error(const CommandError& error) {
    ordered_json out = ordered_json::object();
    out["code"] = error.code;
    out["detail"] = error.detail ? ordered_json(*error.detail) : ordered_json(nullptr);
    return out;
}

}  // namespace kavo::commands
