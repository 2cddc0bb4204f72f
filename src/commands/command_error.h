#pragma once
#include <optional>
#include <string>

#include "base/json.h"

namespace kavo::commands {

// The failure of every command body: a snake_case code the interface maps to
// its own text, and an optional detail shown after it.
struct [[nodiscard]] CommandError {
    std::string code;
    std::optional<std::string> detail;
};

inline CommandError command_error(std::string code) { return {std::move(code), std::nullopt}; }
inline CommandError command_error(std::string code, std::string detail) {
    return {std::move(code), std::move(detail)};
}

// {"code": ..., "detail": ... or null}, always both keys, in that order.
ordered_json serialize_command_error(const CommandError& error);

}  // namespace kavo::commands
