/*
 * Words the type errors of JSON reading: scalars are named with their content, containers by kind
 * alone.
 */
#include "base/json_errors.h"

#include <cstdint>

#include <fmt/format.h>

namespace kavo {

std::string describe_json_value(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::null: return "null";
        case ordered_json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
        // Unsigned and signed integers are fetched apart, because a value above the signed 64-bit
        // maximum would not survive std::int64_t.
        case ordered_json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case ordered_json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        case ordered_json::value_t::number_float: return fmt::format("floating point `{}`", value.get<double>());
        // Dumping as JSON adds the quotes and escapes, so a line break inside the string shows as
        // \n and the message stays on one line.
        case ordered_json::value_t::string: return fmt::format("string {}", to_json_text(value));
        case ordered_json::value_t::array: return "sequence";
        case ordered_json::value_t::object: return "map";
        default: return "value";
    }
}

std::string invalid_type(const ordered_json& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_json_value(found), expected);
}

}  // namespace kavo
