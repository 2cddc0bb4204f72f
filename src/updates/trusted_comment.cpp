/*
 * Ties a signature to one release by comparing whole fields of its trusted comment with the
 * offered version and with the name cut from the download address. The match is on exact text, so
 * "1.2" does not accept "1.2.0".
 */
#include "updates/trusted_comment.h"

#include <algorithm>

#include <fmt/format.h>

namespace kavo::updates {

namespace {

// Whether one of the comment's fields is exactly "<key>:<value>".
bool has_field(std::string_view comment, std::string_view key, std::string_view value) {
    std::size_t at = 0;
    while (at < comment.size()) {
        // The last field has no separator behind it, so min turns npos into the comment's end. Two
        // separators in a row give an empty field, which matches nothing.
        const std::size_t end = std::min(comment.find_first_of(" \t", at), comment.size());
        std::string_view field = comment.substr(at, end - at);
        if (field.size() == key.size() + 1 + value.size() && field.substr(0, key.size()) == key &&
            field[key.size()] == ':' && field.substr(key.size() + 1) == value) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

}  // namespace

std::string_view download_file_name(std::string_view url) {
    // With no query or fragment, npos keeps the whole address. An address that ends in a slash
    // gives an empty name, which check_trusted_comment refuses.
    url = url.substr(0, url.find_first_of("?#"));
    const std::size_t slash = url.rfind('/');
    return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

Expected<Unit, UpdateError> check_trusted_comment(std::string_view comment, std::string_view version,
                                                  std::string_view file_name) {
    // An empty version would otherwise match a bare "version:" field.
    if (version.empty() || !has_field(comment, "version", version)) {
        return unexpected(update_failed(fmt::format("the signature was not made for version {}", version)));
    }
    if (file_name.empty() || !has_field(comment, "file", file_name)) {
        return unexpected(update_failed(fmt::format("the signature was not made for the file {}", file_name)));
    }
    return Unit{};
}

}  // namespace kavo::updates
