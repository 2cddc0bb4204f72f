#pragma once
// How Claude Code's tool calls show in the conversation, and which of them
// may wait for the user's approval. Pure functions of their arguments.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "sessions/model.h"

namespace kavo::sessions::claude {

struct WrapUpAction {
    std::string label;
    std::string message;  // empty for the fixed actions
};

// The input keys each tool's entries and pending call read; the record reader
// converts only these, so large inputs it does not show are never copied.
// Empty for tools that read no input.
const std::vector<std::string_view>& claude_tool_input_keys(std::string_view tool_name);

std::vector<Entry> claude_tool_entries(std::string_view block_key, std::uint64_t line_offset, std::uint64_t block_index,
                                       std::string_view call_id, std::string_view tool_name, const json& input);

PendingCall claude_pending_call(std::string block_key, std::string_view call_id, std::string_view tool_name,
                                const json& input);

std::vector<WrapUpAction> wrap_up_actions(const json& actions);
std::vector<std::uint64_t> task_numbers(const json& value);
bool is_picture_path(std::string_view path);

// 'mcp__tracker__create_issue' shows as 'tracker: create issue'.
std::string generic_tool_text(std::string_view tool_name);

}  // namespace kavo::sessions::claude
