#pragma once
#include <nlohmann/json.hpp>

namespace kavo {
using json = nlohmann::json;                 // sorted keys: request bodies
using ordered_json = nlohmann::ordered_json; // keys in insertion order: answers and files

// How deep any JSON the program reads may nest: its files, the agents'
// records and what the page sends. Deeper values are refused unread.
inline constexpr int MAX_JSON_DEPTH = 128;

// Compact JSON text; invalid UTF-8 becomes U+FFFD instead of throwing.
template <class J>
std::string to_json_text(const J& value) {
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}
}  // namespace kavo
