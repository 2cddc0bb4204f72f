/*
 * Decides whether a URL points at this computer by letting libcurl parse it and comparing the
 * host; any failure answers false.
 */
#include "account/local_endpoint.h"

#include <string>

#include <curl/curl.h>

namespace kavo::account {

bool names_local_host(std::string_view url) {
    CURLU* parsed = curl_url();
    if (!parsed) return false;
    std::string text(url);
    bool local = false;
    // The flag lets schemes libcurl cannot transfer still parse.
    if (curl_url_set(parsed, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* host = nullptr;
        if (curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
            std::string h(host);
            curl_free(host);
            for (char& c : h) {
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
            // Compares the whole host, so "localhost.example.com" is not local. IPv6 hosts keep
            // their brackets.
            local = h == "localhost" || h == "127.0.0.1" || h == "[::1]";
        }
    }
    curl_url_cleanup(parsed);
    return local;
}

}  // namespace kavo::account
