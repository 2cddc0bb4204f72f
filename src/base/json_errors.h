#pragma once
// The texts a JSON reader gives for a value of the wrong kind; the argument
// decoders and the readers of our own files word them alike.
#include <string>
#include <string_view>

#include "base/json.h"

namespace kavo {

// The JSON reader's text for a value of the wrong kind.
std::string invalid_type(const ordered_json& found, std::string_view expected);
// How that text names a JSON value ("integer `5`", "string \"a\"", "map", ...).
std::string describe_json_value(const ordered_json& value);

}  // namespace kavo
