/*
 * Tests file changes, fetches, searches and other tools against the allow rules. Each test
 * succeeds on the first rule that fits and answers no when none does, so rules can only widen what
 * is allowed and their order has no effect.
 */
#include "sessions/standing/tool_rules.h"

#include <algorithm>

#include "net/url_host.h"
#include "sessions/standing/rule_pattern.h"

namespace kavo::sessions::standing {
namespace {

std::string file_rule_wildcard(std::string_view q, const std::optional<std::string>& cwd,
                               const std::optional<std::string>& home) {
    if (q.starts_with("//")) return "/" + std::string(q.substr(2));
    if (q.starts_with("~/")) return (home ? *home : std::string("~")) + "/" + std::string(q.substr(2));
    if (q.starts_with("/")) return (cwd ? *cwd : std::string()) + "/" + std::string(q.substr(1));
    while (q.starts_with("./")) q.remove_prefix(2);
    return "**/" + std::string(q);
}

}  // namespace

bool file_change_allowed(std::string_view path, const std::vector<std::string>& rules,
                         const std::optional<std::string>& cwd, const std::optional<std::string>& home) {
    for (std::string_view rule : rules) {
        std::string_view rest;
        if (rule.starts_with("Edit"))
            rest = rule.substr(4);
        else if (rule.starts_with("Write"))
            rest = rule.substr(5);
        else
            continue;
        if (rest.empty()) return true;
        // Also passes over longer names that merely begin with "Edit" or "Write".
        if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') continue;
        std::string wildcard = file_rule_wildcard(rest.substr(1, rest.size() - 2), cwd, home);
        if (RulePattern(wildcard, true).matches(path)) return true;
    }
    return false;
}

bool fetch_allowed(std::string_view url, const std::vector<std::string>& rules) {
    constexpr std::string_view domain_prefix = "WebFetch(domain:";
    // The model may leave out the scheme; the host keeps its letters as written.
    const std::optional<std::string> parsed = net::url_host(url, true);
    const std::string_view host = parsed ? std::string_view(*parsed) : std::string_view();
    for (std::string_view rule : rules) {
        if (rule == "WebFetch") return true;
        // With no host to compare, only a bare "WebFetch" rule can still allow the fetch.
        if (host.empty()) continue;
        // The length test keeps the subtraction below from wrapping when the rule is no longer
        // than the prefix.
        if (rule.size() <= domain_prefix.size() || !rule.starts_with(domain_prefix) || !rule.ends_with(")")) continue;
        std::string_view domain = rule.substr(domain_prefix.size(), rule.size() - domain_prefix.size() - 1);
        if (host == domain) return true;
        // The dot keeps whole labels together: "example.com" covers "docs.example.com" but not
        // "badexample.com".
        if (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.')
            return true;
    }
    return false;
}

bool web_search_allowed(const std::vector<std::string>& rules) {
    return std::find(rules.begin(), rules.end(), "WebSearch") != rules.end();
}

bool tool_allowed(std::string_view tool, const std::vector<std::string>& rules) {
    for (std::string_view rule : rules) {
        // Shortens the local view only. "mcp__db__*" is then treated as "mcp__db", which covers
        // "mcp__db__query" but not "mcp__dbx__query", since "__" has to follow.
        if (rule.ends_with("__*")) rule.remove_suffix(3);
        if (rule == tool) return true;
        if (rule.size() >= 5 && rule.starts_with("mcp__") && tool.size() > rule.size() + 1 && tool.starts_with(rule) &&
            tool.substr(rule.size(), 2) == "__")
            return true;
    }
    return false;
}

}  // namespace kavo::sessions::standing
