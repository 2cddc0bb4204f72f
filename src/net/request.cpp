/*
 * Puts a request together without ever returning an error to the caller. A bad header goes to
 * fail, which keeps it as the request's problem, and later calls still run. set_json_body goes
 * through set_body and that through add_header, so a content type faces the same checks as other
 * headers.
 */
#include "net/request.h"

#include <fmt/format.h>

namespace kavo::net {

std::string_view method_name(Method method) {
    switch (method) {
        case Method::get: return "GET";
        case Method::post: return "POST";
        case Method::patch: return "PATCH";
        case Method::del: return "DELETE";
    }
    return "GET";
}

bool has_forbidden_header_byte(std::string_view value) {
    // Read as unsigned, so UTF-8 bytes from 0x80 up pass; as signed chars they would be negative
    // and count as below 32.
    for (unsigned char c : value) {
        if ((c < 32 && c != '\t') || c == 127) return true;
    }
    return false;
}

namespace {
bool is_token(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}
}  // namespace

Request::Request(std::shared_ptr<HttpClient> client, Method method, std::string url)
    : client_(std::move(client)), method_(method), url_(std::move(url)) {}

void Request::fail(std::string problem) {
    if (!problem_) problem_ = std::move(problem);
}

void Request::add_header(std::string name, std::string value, bool sensitive) {
    // The value never goes into the text: it may be a secret.
    if (!is_token(name)) return fail(fmt::format("invalid header name {:?}", name));
    // The name has passed is_token here, so it can be printed as it is; the refused name above is
    // quoted and escaped.
    if (has_forbidden_header_byte(value)) return fail(fmt::format("invalid value for header {}", name));
    headers_.push_back(Header{std::move(name), std::move(value), sensitive});
}

void Request::set_json_body(const json& body) { set_body(to_json_text(body), "application/json"); }

void Request::set_body(std::string bytes, std::string content_type) {
    body_ = std::move(bytes);
    add_header("Content-Type", std::move(content_type));
}

}  // namespace kavo::net
