#include "net/local_endpoint.h"

#include <optional>
#include <string>

#include <unicode/uidna.h>

#include "net/url_host.h"

namespace kavo::net {

namespace {

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// The URL parser drops leading and trailing C0 controls and spaces, and every
// tab and newline anywhere.
std::string preprocess(std::string_view input) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
    std::string out;
    for (char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

bool is_forbidden_host_char(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u == 0) return true;
    return std::string_view("\t\n\r #/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

bool is_forbidden_domain_char(char c) {
    auto u = static_cast<unsigned char>(c);
    return is_forbidden_host_char(c) || u <= 0x1f || c == '%' || u == 0x7f;
}

std::optional<std::string> domain_to_ascii(const std::string& domain) {
    UErrorCode status = U_ZERO_ERROR;
    static UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    if (!idna) return std::nullopt;
    status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    std::string out(domain.size() * 4 + 64, '\0');
    int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &info, &status);
    if (U_FAILURE(status)) return std::nullopt;
    // The URL rules check neither hyphens nor DNS lengths.
    const uint32_t ignored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
                             UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
    if ((info.errors & ~ignored) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    if (out.empty()) return std::nullopt;
    return out;
}

// The host of an absolute URL as a browser normalises it: the text trimmed as
// the URL rules trim it, then read by curl; a special scheme's host mapped to
// its lower-case ASCII form. None when the text names no network host.
std::optional<std::string> normalised_host(std::string_view raw) {
    std::string url = preprocess(raw);
    std::string_view text(url);

    auto scheme = url_scheme(text);
    if (!scheme) return std::nullopt;
    std::string_view rest = text.substr(scheme->size() + 1);
    const bool special = is_special(*scheme);
    if (*scheme == "file") return std::nullopt;  // file URLs name no network host

    std::string address;
    if (special) {
        // A special scheme's host follows any number of slashes, either way round.
        while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
        address = *scheme + "://";
        for (char c : rest) address += c == '\\' ? '/' : c;
    } else {
        if (rest.substr(0, 2) != "//") return std::nullopt;  // no authority
        address = *scheme + ":" + std::string(rest);
    }

    auto host = url_host(address);
    if (!host || !special || host->front() == '[') return host;
    auto ascii = domain_to_ascii(*host);
    if (!ascii) return std::nullopt;
    for (char c : *ascii) {
        if (is_forbidden_domain_char(c)) return std::nullopt;
    }
    return ascii;
}

}  // namespace

bool is_local_endpoint(std::string_view url) {
    auto host = normalised_host(url);
    return host && (*host == "localhost" || *host == "127.0.0.1" || *host == "[::1]");
}

}  // namespace kavo::net
