#pragma once
// What the followed agent is doing now, and whether one of its tool calls
// waits for the user's approval.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sessions/folding.h"
#include "sessions/model.h"
#include "sessions/standing/settings_rules.h"

namespace kavo::sessions::standing {

struct AllowRules {
    std::vector<std::string> rules;
    std::optional<std::string> cwd;
    std::optional<std::string> home;

    bool operator==(const AllowRules&) const = default;
};

// Codex sessions, and Claude Code sessions without a Claude Code folder, get
// no settings rules. With a cache, a settings file is parsed again only when
// its size or modification time changed.
AllowRules session_allow_rules(Agent agent, const std::optional<std::filesystem::path>& claude_folder,
                               const std::optional<std::string>& cwd, SettingsRulesCache* cache = nullptr);

Standing compute_standing(const SessionState& state, Agent agent, const AllowRules& allow_rules);

}  // namespace kavo::sessions::standing
