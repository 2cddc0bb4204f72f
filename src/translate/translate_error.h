#pragma once
// The failure of one translation, its display text, its code, and the
// CommandError the interface receives.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "commands/command_error.h"

namespace kavo::translate {

namespace failure {
struct NotConfigured {};
struct MissingApiKey {};
struct Http {
    std::uint16_t status = 0;
    std::optional<std::string> type;
    std::string message;
};
struct Refused {};
struct Empty {};
struct Network {
    std::string text;
};
struct Server {
    std::string code;
    std::string message;
    std::optional<std::string> request_id;
};
}  // namespace failure

using TranslateError = std::variant<failure::NotConfigured, failure::MissingApiKey, failure::Http, failure::Refused,
                                    failure::Empty, failure::Network, failure::Server>;

std::string translate_error_message(const TranslateError& error);
std::string translate_error_code(const TranslateError& error);
commands::CommandError translate_command_error(const TranslateError& error);

}  // namespace kavo::translate
