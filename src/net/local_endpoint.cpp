#include "net/local_endpoint.h"

#include <array>
#include <cstdint>
#include <vector>

#include <arpa/inet.h>
#include <unicode/uidna.h>

namespace kavo::net {

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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

int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    c = ascii_lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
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

// One IPv4 part: decimal, 0x-hexadecimal or 0-octal. None when invalid.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : part) {
        int digit = hex_value(c);
        if (digit < 0 || digit >= radix) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFull * 256) return std::nullopt;  // far beyond any valid address
    }
    return value;
}

std::vector<std::string_view> split_dots(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

bool ends_in_a_number(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    auto last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
        return last.substr(2).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
    }
    return false;
}

std::optional<std::string> parse_ipv4(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return std::to_string((address >> 24) & 255) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// Only whether the address is ::1 matters here; any other valid address is
// kept in a form that can never equal "[::1]".
std::optional<std::string> parse_ipv6(std::string_view inside) {
    std::array<unsigned char, 16> bytes{};
    if (::inet_pton(AF_INET6, std::string(inside).c_str(), bytes.data()) != 1) return std::nullopt;
    std::array<char, INET6_ADDRSTRLEN> text{};
    ::inet_ntop(AF_INET6, bytes.data(), text.data(), text.size());
    return "[" + std::string(text.data()) + "]";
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

std::optional<std::string> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']') return std::nullopt;
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (!special) {
        for (char c : input) {
            if (is_forbidden_host_char(c)) return std::nullopt;
        }
        return std::string(input);  // an opaque host keeps its letters as written
    }
    std::string domain = percent_decode(input);
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return std::nullopt;
    for (char c : *ascii) {
        if (is_forbidden_domain_char(c)) return std::nullopt;
    }
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

bool valid_port(std::string_view port) {
    if (port.empty()) return true;
    std::uint32_t value = 0;
    for (char c : port) {
        if (!is_ascii_digit(c)) return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> url_host(std::string_view raw) {
    std::string url = preprocess(raw);
    std::string_view rest(url);

    // Scheme: a letter, then letters, digits, "+", "-", "."; then ":".
    if (rest.empty() || !is_ascii_alpha(rest[0])) return std::nullopt;
    std::size_t colon = 1;
    while (colon < rest.size() && (is_ascii_alpha(rest[colon]) || is_ascii_digit(rest[colon]) ||
                                   rest[colon] == '+' || rest[colon] == '-' || rest[colon] == '.'))
        ++colon;
    if (colon >= rest.size() || rest[colon] != ':') return std::nullopt;
    std::string scheme;
    for (char c : rest.substr(0, colon)) scheme += ascii_lower(c);
    rest.remove_prefix(colon + 1);
    const bool special = is_special(scheme);

    auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    if (special) {
        while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
        if (scheme == "file") return std::nullopt;  // file URLs name no network host
    } else {
        if (rest.size() < 2 || rest[0] != '/' || rest[1] != '/') return std::nullopt;  // no authority
        rest.remove_prefix(2);
    }

    std::size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
    std::string_view authority = rest.substr(0, end);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    std::string_view host_text = authority;
    std::string_view port;
    bool in_brackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        char c = authority[i];
        if (c == '[') in_brackets = true;
        else if (c == ']') in_brackets = false;
        else if (c == ':' && !in_brackets) {
            host_text = authority.substr(0, i);
            port = authority.substr(i + 1);
            break;
        }
    }
    if (host_text.empty()) return std::nullopt;
    if (!valid_port(port)) return std::nullopt;
    return parse_host(host_text, special);
}

bool is_local_endpoint(std::string_view url) {
    auto host = url_host(url);
    return host && (*host == "localhost" || *host == "127.0.0.1" || *host == "[::1]");
}

}  // namespace kavo::net
