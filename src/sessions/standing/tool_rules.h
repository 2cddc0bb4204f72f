#pragma once
// Claude Code's allow rules for file changes, web fetches, web searches and
// other tools.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavo::sessions::standing {

// "Edit" and "Write" rules; `cwd` anchors "/x" patterns, `home` "~/x" ones.
bool file_change_allowed(std::string_view path, const std::vector<std::string>& rules,
                         const std::optional<std::string>& cwd, const std::optional<std::string>& home);

// "WebFetch" and "WebFetch(domain:…)" rules.
bool fetch_allowed(std::string_view url, const std::vector<std::string>& rules);

// The rule "WebSearch".
bool web_search_allowed(const std::vector<std::string>& rules);

// Tool names, "mcp__server" and "mcp__server__*" rules.
bool tool_allowed(std::string_view tool, const std::vector<std::string>& rules);

}  // namespace kavo::sessions::standing
