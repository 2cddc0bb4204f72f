/*
 * Gives each translation failure its three forms: a readable message, a short code and the command
 * error for the page. translate_command_error starts from the code and adds a detail for some
 * failures only. The code also steers run_translation, which signs out on "signed_out", so
 * renaming one changes more than text.
 */
#include "translate/translate_error.h"

#include <fmt/format.h>

namespace kavo::translate {

namespace {
// Joins several lambdas into one visitor for std::visit. An alternative of the variant that no
// lambda accepts fails to compile, so a new failure type has to be handled in both visits below.
template <class... F>
struct overloaded : F... {
    using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

// The order decides when status and type disagree: status 429 with type "insufficient_quota" gives
// "billing", because that check comes before the one for 429.
std::string http_code(const failure::Http& e) {
    auto type_is = [&](std::initializer_list<const char*> names) {
        // Without a type in the answer, the status alone decides.
        if (!e.type) return false;
        for (const char* n : names)
            if (*e.type == n) return true;
        return false;
    };
    if (e.status == 401 || type_is({"invalid_api_key", "authentication_error"})) return "bad_api_key";
    if (e.status == 402 || type_is({"billing_error", "insufficient_quota"})) return "billing";
    if (e.status == 404) return "not_found";
    if (e.status == 429 || type_is({"rate_limit_error"})) return "rate_limited";
    if (e.status == 529 || type_is({"overloaded_error"})) return "overloaded";
    return "api_error";
}
}  // namespace

std::string translate_error_message(const TranslateError& error) {
    // std::visit needs the same return type from every lambda, hence the explicit std::string
    // where a literal is returned.
    return std::visit(
        overloaded{
            [](const failure::NotConfigured&) -> std::string { return "the translation service has not been set up"; },
            [](const failure::MissingApiKey&) -> std::string { return "no API key has been set"; },
            [](const failure::Http& e) { return fmt::format("the service returned error {}: {}", e.status, e.message); },
            [](const failure::Refused&) -> std::string { return "the service declined to translate this text"; },
            [](const failure::Empty&) -> std::string { return "the translation came back empty"; },
            [](const failure::Network& e) { return fmt::format("could not reach the service: {}", e.text); },
            [](const failure::Server& e) { return fmt::format("the server reported {}: {}", e.code, e.message); },
        },
        error);
}

// A Server failure passes its own code through, so callers can meet codes that are not listed
// here.
std::string translate_error_code(const TranslateError& error) {
    return std::visit(overloaded{
                          [](const failure::NotConfigured&) -> std::string { return "not_configured"; },
                          [](const failure::MissingApiKey&) -> std::string { return "missing_api_key"; },
                          [](const failure::Http& e) { return http_code(e); },
                          [](const failure::Refused&) -> std::string { return "refused"; },
                          [](const failure::Empty&) -> std::string { return "empty"; },
                          [](const failure::Network&) -> std::string { return "network"; },
                          [](const failure::Server& e) { return e.code; },
                      },
                      error);
}

commands::CommandError translate_command_error(const TranslateError& error) {
    const std::string code = translate_error_code(error);
    std::optional<std::string> detail;
    if (const auto* s = std::get_if<failure::Server>(&error)) {
        // The request id is given only for these three codes; another server code, such as
        // "signed_out", goes out without detail.
        if ((code == "busy" || code == "internal" || code == "unavailable") && s->request_id) detail = *s->request_id;
    } else if (const auto* n = std::get_if<failure::Network>(&error)) {
        detail = n->text;
    } else if (const auto* h = std::get_if<failure::Http>(&error)) {
        // The other HTTP codes say enough by themselves. A 404 with message "no such model" gives
        // the detail "404: no such model".
        if (code == "api_error" || code == "not_found") detail = fmt::format("{}: {}", h->status, h->message);
    }
    return {code, detail};
}

}  // namespace kavo::translate
