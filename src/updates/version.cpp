/*
 * Parses semantic versions and puts them in order, which is how the updater tells a newer release
 * from an old one. parse_semver cuts off the build part, then the pre-release, and reads the three
 * numbers left over. compare relies on its refusal of leading zeros and ignores the build part.
 */
#include "updates/version.h"

#include <algorithm>
#include <cstdint>

namespace kavo::updates {

namespace {

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

std::optional<std::uint64_t> number(std::string_view s) {
    // "0" is accepted, "01" is not.
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since the product could wrap. After 1844674407370955161 a 5
        // still fits and gives UINT64_MAX, while a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Empty parts are kept: "1..2" gives three, the middle one empty. The callers' tests then refuse
// stray dots.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    // The build part goes first because it may hold a dash: in "1.2.0+a-b" that dash starts no
    // pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        auto build = text.substr(plus + 1);
        for (auto id : split(build, '.')) {
            if (!identifier_chars(id)) return std::nullopt;
        }
        v.build = std::string(build);
        text = text.substr(0, plus);
    }
    // Only the first dash separates; "1.0.0-rc-1.2" has the identifiers "rc-1" and "2".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto id : split(text.substr(dash + 1), '.')) {
            if (!identifier_chars(id)) return std::nullopt;
            if (all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
            v.pre_release.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    if (a.pre_release.empty() && b.pre_release.empty()) return std::strong_ordering::equal;
    // A finished release ranks above its own pre-releases: 1.0.0 is newer than 1.0.0-rc.1.
    if (a.pre_release.empty()) return std::strong_ordering::greater;
    if (b.pre_release.empty()) return std::strong_ordering::less;
    const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto& x = a.pre_release[i];
        const auto& y = b.pre_release[i];
        const bool xn = all_digits(x), yn = all_digits(y);
        if (xn && yn) {
            // Numbers are compared as text, so their length has no limit: fewer digits means
            // smaller, which puts 9 before 10.
            if (auto c = x.size() <=> y.size(); c != 0) return c;  // no leading zeros
            if (auto c = x <=> y; c != 0) return c;
        } else if (xn != yn) {
            // A numeric identifier ranks below one with letters: 1.0.0-1 comes before 1.0.0-a.
            return xn ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = x <=> y; c != 0) {
            return c;
        }
    }
    // With all shared identifiers equal, the longer list is newer: alpha comes before alpha.1.
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace kavo::updates
