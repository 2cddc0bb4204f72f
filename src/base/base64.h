#pragma once
// Standard Base64 (RFC 4648 alphabet, padded to a multiple of four), by libsodium.
#include <string>
#include <string_view>

namespace kavo {

std::string base64_encode(std::string_view bytes);

// Whether `text` is Base64 of the standard alphabet: letters, digits, "+",
// "/", at most two "=" at its end, a length that is a multiple of four.
bool is_base64(std::string_view text);

}  // namespace kavo
