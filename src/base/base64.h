#pragma once
// Standard Base64 (RFC 4648 alphabet, padded to a multiple of four), by libsodium.
#include <optional>
#include <string>
#include <string_view>

namespace kavo {

std::string base64_encode(std::string_view bytes);

// Whether `text` is Base64 of the standard alphabet: letters, digits, "+",
// "/", at most two "=" at its end, a length that is a multiple of four.
bool is_base64(std::string_view text);

// The bytes `text` encodes, the characters of `ignored` skipped wherever
// they stand; none when anything else in it is not Base64.
std::optional<std::string> base64_decode(std::string_view text, const char* ignored = nullptr);

}  // namespace kavo
