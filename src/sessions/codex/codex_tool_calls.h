#pragma once
// Codex tool calls as conversation entries (patched files, questions, plans,
// shell commands, other tools), and proposed plans cut out of its replies.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/model.h"

namespace kavo::sessions::codex {

std::vector<Entry> codex_tool_entries(std::uint64_t line_offset, std::string_view call_id, std::string_view tool_name,
                                      std::string_view argument_text);

// The key of the call's first entry, or "at{offset}:0" when it gave none.
std::string pending_call_key(const std::vector<Entry>& entries, std::uint64_t line_offset);

struct CallClass {
    CallKind kind = CallKind::never_asks;
    bool flag = false;  // the call asks for escalated permissions
    std::string subject;
};

// Only calls that became command steps can ask: they are shell commands,
// whose subject is the step's detail.
CallClass escalation_requested(const std::vector<Entry>& entries, std::string_view argument_text);

// The text before a proposed plan, the plan, and the text after it.
std::vector<Entry> split_proposed_plan(const std::string& message_key, std::string_view text);

}  // namespace kavo::sessions::codex
