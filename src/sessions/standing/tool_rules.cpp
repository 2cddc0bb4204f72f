#include "sessions/standing/tool_rules.h"

#include <algorithm>

#include "sessions/standing/rule_pattern.h"

namespace kavo::sessions::standing {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string file_rule_wildcard(std::string_view q, const std::optional<std::string>& cwd,
                               const std::optional<std::string>& home) {
    if (starts_with(q, "//")) return "/" + std::string(q.substr(2));
    if (starts_with(q, "~/")) return (home ? *home : std::string("~")) + "/" + std::string(q.substr(2));
    if (starts_with(q, "/")) return (cwd ? *cwd : std::string()) + "/" + std::string(q.substr(1));
    while (starts_with(q, "./")) q.remove_prefix(2);
    return "**/" + std::string(q);
}

// The host of a URL: after the first "://", up to ":", "/" or "?".
std::string_view url_host(std::string_view url) {
    std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    return rest.substr(0, rest.find_first_of(":/?"));
}

}  // namespace

bool file_change_allowed(std::string_view path, const std::vector<std::string>& rules,
                         const std::optional<std::string>& cwd, const std::optional<std::string>& home) {
    for (std::string_view rule : rules) {
        std::string_view rest;
        if (starts_with(rule, "Edit"))
            rest = rule.substr(4);
        else if (starts_with(rule, "Write"))
            rest = rule.substr(5);
        else
            continue;
        if (rest.empty()) return true;
        if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') continue;
        std::string wildcard = file_rule_wildcard(rest.substr(1, rest.size() - 2), cwd, home);
        if (RulePattern(wildcard, true).matches(path)) return true;
    }
    return false;
}

bool fetch_allowed(std::string_view url, const std::vector<std::string>& rules) {
    constexpr std::string_view domain_prefix = "WebFetch(domain:";
    std::string_view host = url_host(url);
    for (std::string_view rule : rules) {
        if (rule == "WebFetch") return true;
        if (rule.size() <= domain_prefix.size() || !starts_with(rule, domain_prefix) || !ends_with(rule, ")")) continue;
        std::string_view domain = rule.substr(domain_prefix.size(), rule.size() - domain_prefix.size() - 1);
        if (host == domain) return true;
        if (host.size() > domain.size() && ends_with(host, domain) && host[host.size() - domain.size() - 1] == '.')
            return true;
    }
    return false;
}

bool web_search_allowed(const std::vector<std::string>& rules) {
    return std::find(rules.begin(), rules.end(), "WebSearch") != rules.end();
}

bool tool_allowed(std::string_view tool, const std::vector<std::string>& rules) {
    for (std::string_view rule : rules) {
        if (ends_with(rule, "__*")) rule.remove_suffix(3);
        if (rule == tool) return true;
        if (rule.size() >= 5 && starts_with(rule, "mcp__") && tool.size() > rule.size() + 1 && starts_with(tool, rule) &&
            tool.substr(rule.size(), 2) == "__")
            return true;
    }
    return false;
}

}  // namespace kavo::sessions::standing
