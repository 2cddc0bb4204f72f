#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) and their order.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavo::updates {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // identifiers between "-" and "+"
    std::string build;                     // ignored by the order
};

// None for text that is not a strict semantic version (no "v" prefix, no
// leading zeros in numbers, no empty identifiers).
std::optional<SemVer> parse_semver(std::string_view text);

// Semantic-version precedence: numbers first, then a version without
// pre-release above one with it, then the pre-release identifiers one by one
// (numeric ones by value and below alphanumeric ones, alphanumeric ones in
// ASCII order, a longer list above its own prefix). Build metadata is ignored.
std::strong_ordering compare(const SemVer& a, const SemVer& b);

}  // namespace kavo::updates
