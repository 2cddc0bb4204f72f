#pragma once
// Accelerator texts of the global shortcuts: modifier names and one key
// joined by "+", the key either as a character ("C") or as the web platform's
// key code ("KeyC").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavo::background {

struct Accelerator {
    enum Modifier : std::uint8_t { control = 1, alt = 2, shift = 4, super = 8 };
    std::uint8_t modifiers = 0;
    std::string keysym;  // the X keysym name of the key, e.g. "c", "F5", "space"

    bool operator==(const Accelerator&) const = default;
};

// Empty for the empty text and for anything that does not parse.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace kavo::background
