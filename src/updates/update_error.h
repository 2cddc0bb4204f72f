#pragma once
// A failed update step, by kind, and the command error it becomes.
#include <string>

#include "commands/command_error.h"

namespace kavo::updates {

struct [[nodiscard]] UpdateError {
    enum class Kind {
        network,           // connection, TLS, time-out, reading the answer
        download_status,   // the download answered outside 200-299
        signature,         // did not verify, wrong key, unreadable signature
        failed,            // everything else
    };
    Kind kind = Kind::failed;
    std::string text;
};

inline UpdateError update_error(UpdateError::Kind kind, std::string text) { return {kind, std::move(text)}; }
inline UpdateError update_failed(std::string text) { return {UpdateError::Kind::failed, std::move(text)}; }

// "update_network", "update_signature" or "update_failed"; the detail is
// always the error's text.
commands::CommandError command_error_from_update(const UpdateError& error);

}  // namespace kavo::updates
