#pragma once
// A code cell of Codex: a script that calls tools, each call with an object
// of arguments, such as `tools.exec_command({cmd: "ls", ...})`. Which of its
// commands asks for escalated permissions is told by where the request
// stands: inside the arguments of one command's call.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kavo::sessions::codex {

// The index, among the commands that begin at `command_at` (offsets into
// `cell`, in order), of the one whose own call asks for escalation. None when
// the cell does not say: no request, a request outside every call, a call
// with more than one command, or requests in the calls of several commands.
std::optional<std::size_t> escalating_command(std::string_view cell, const std::vector<std::size_t>& command_at);

// Those of the positions `at` that lie in the script's code, outside its
// strings and comments, in order.
std::vector<std::size_t> in_code(std::string_view cell, std::vector<std::size_t> at);

}  // namespace kavo::sessions::codex
