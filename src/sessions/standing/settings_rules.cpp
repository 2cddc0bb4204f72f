/*
 * Collects allow rules from settings files, either straight from disk or through a cache that
 * compares each file's stamp first. Both ways end in the same parser, which turns unusable
 * contents into an empty list instead of an error.
 */
#include "sessions/standing/settings_rules.h"

#include "base/json.h"

namespace kavo::sessions::standing {
namespace {

std::vector<std::string> read_rules(const std::filesystem::path& file) {
    std::optional<std::string> text = read_regular_file(file, SETTINGS_FILE_LIMIT);
    return text ? allow_rules_in(*text) : std::vector<std::string>{};
}

}  // namespace

std::vector<std::string> allow_rules_in(const std::string& settings_text) {
    std::vector<std::string> rules;
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // line tests.
    json settings = json::parse(settings_text, nullptr, false);
    if (settings.is_discarded() || !settings.is_object()) return rules;
    auto permissions = settings.find("permissions");
    if (permissions == settings.end() || !permissions->is_object()) return rules;
    auto allow = permissions->find("allow");
    if (allow == permissions->end() || !allow->is_array()) return rules;
    // An element that is not a string is skipped; the rest still count.
    for (const json& rule : *allow)
        if (rule.is_string()) rules.push_back(rule.get<std::string>());
    return rules;
}

const std::vector<std::string>& SettingsRulesCache::rules_of(const std::filesystem::path& file) {
    // Taken before the contents are read, so a change made in between shows as a different stamp
    // next time.
    std::optional<FileStamp> stamp = file_stamp(file);
    auto found = files_.find(file);
    // Two absent stamps are equal as well, so a file that still has none is answered from the
    // cache.
    if (found != files_.end() && found->second.stamp == stamp) return found->second.rules;
    Known& known = files_[file];
    known.stamp = stamp;
    known.rules = stamp ? read_rules(file) : std::vector<std::string>{};
    return known.rules;
}

std::vector<std::string> settings_allow_rules(const std::vector<std::filesystem::path>& files,
                                              SettingsRulesCache* cache) {
    std::vector<std::string> rules;
    for (const auto& file : files) {
        if (cache) {
            const auto& found = cache->rules_of(file);
            rules.insert(rules.end(), found.begin(), found.end());
        } else {
            auto found = read_rules(file);
            rules.insert(rules.end(), found.begin(), found.end());
        }
    }
    return rules;
}

}  // namespace kavo::sessions::standing
