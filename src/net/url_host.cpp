#include "net/url_host.h"

#include <memory>

#include <curl/curl.h>

namespace kavo::net {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

}  // namespace

std::optional<std::string> url_host(std::string_view url, bool scheme_optional) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed) return std::nullopt;
    unsigned int flags = CURLU_NON_SUPPORT_SCHEME;
    if (scheme_optional) flags |= CURLU_DEFAULT_SCHEME;
    if (curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), flags) != CURLUE_OK) return std::nullopt;
    char* raw = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &raw, CURLU_URLDECODE) != CURLUE_OK || !raw) return std::nullopt;
    std::unique_ptr<char, TextDeleter> host(raw);
    if (*host == '\0') return std::nullopt;
    return std::string(host.get());
}

}  // namespace kavo::net
