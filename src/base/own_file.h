#pragma once
// Reading a file the program keeps for itself (settings, usage, window state,
// sign-in token, saved conversations, the log's tail). Anything else found
// at its name, planted or damaged, is refused, never followed or waited on:
// the name is not followed when it is a symbolic link (unless the caller
// reads through a link to a regular file the user owns), a FIFO or device is
// not waited on, and no more than a cap is read.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/expected.h"

namespace kavo {

enum class OwnFileFault {
    missing,      // nothing at the name
    not_regular,  // a symbolic link, a FIFO, a device, a folder...
    too_large,    // a regular file beyond the cap
    unreadable,   // the system refused to open or read it
};

struct OwnFileError {
    OwnFileFault fault = OwnFileFault::unreadable;
    std::error_code code;   // the system's error, when there is one
    std::uint64_t cap = 0;  // the size limit a too large file broke
    // What was found, in the log's words: "not a regular file", "larger
    // than 1048576 bytes", or the system's text.
    std::string text() const;
    // A file that is there but is not one the program could have written:
    // what is logged when it is set aside.
    bool planted() const { return fault == OwnFileFault::not_regular || fault == OwnFileFault::too_large; }
};

// What a symbolic link at the file's name may lead to.
enum class OwnFileLinks {
    refused,             // none: the link itself is refused
    to_own_regular_file, // a regular file the user owns (as dotfile managers link one)
};

// The whole file, when it is a regular file of at most `max_bytes`. With
// `padding`, that many zero bytes stay allocated past the text, so that a
// parser that reads a little beyond its input can take it where it is.
Expected<std::string, OwnFileError> read_own_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                  OwnFileLinks links = OwnFileLinks::refused, std::size_t padding = 0);

// The file that replacing `path` replaces: where a link at `path` leads, when
// it leads to a regular file the user owns, so that the link stays; else
// `path` itself.
std::filesystem::path own_file_target(const std::filesystem::path& path);

// Its last `tail_bytes` bytes (all of it when shorter), under the same rules
// save the cap.
Expected<std::string, OwnFileError> read_own_file_tail(const std::filesystem::path& path, std::uint64_t tail_bytes);

}  // namespace kavo
