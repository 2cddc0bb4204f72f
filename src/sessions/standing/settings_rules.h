#pragma once
// The allow rules in Claude Code's settings files ("permissions"."allow").
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sessions/bounded_read.h"

namespace kavo::sessions::standing {

// A settings file larger than this is not read.
inline constexpr std::uint64_t SETTINGS_FILE_LIMIT = 1 << 20;

// The rules of each settings file, kept until the file's size or
// modification time changes, so that a session's settings are not parsed
// again for every batch of new record lines.
class SettingsRulesCache {
public:
    const std::vector<std::string>& rules_of(const std::filesystem::path& file);

private:
    struct Known {
        std::optional<FileStamp> stamp;
        std::vector<std::string> rules;
    };
    std::map<std::filesystem::path, Known> files_;
};

// The rule texts of one settings file's contents; none for anything that is
// not JSON of that shape.
std::vector<std::string> allow_rules_in(const std::string& settings_text);

// The rule texts of the files in order; missing or malformed files add
// nothing. Without a cache every file is read afresh.
std::vector<std::string> settings_allow_rules(const std::vector<std::filesystem::path>& files,
                                              SettingsRulesCache* cache = nullptr);

}  // namespace kavo::sessions::standing
