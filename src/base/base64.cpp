/*
 * Turns bytes into padded standard Base64 and back through libsodium, and tests a text by a trial
 * decode whose bytes are dropped.
 */
#include "base/base64.h"

#include <sodium.h>

namespace kavo {

std::string base64_encode(std::string_view bytes) {
    // libsodium's length counts a terminating NUL: 5 bytes give 8 characters, so 9 here.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

bool is_base64(std::string_view text) {
    if (text.size() % 4 != 0) return false;
    std::string bytes(text.size() / 4 * 3, '\0');
    std::size_t length = 0;
    return sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                             nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) == 0;
}

std::optional<std::string> base64_decode(std::string_view text, const char* ignored) {
    // The extra 3 bytes cover what the division drops when ignored characters leave a length off a
    // multiple of four: 9 characters get room for 9 bytes.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          ignored, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

}  // namespace kavo
