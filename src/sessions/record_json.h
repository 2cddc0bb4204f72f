#pragma once
// Reading the agents' record lines with simdjson On-Demand. Lines are
// untrusted: every value is either read or passed over with a check that it is
// valid JSON, large strings that are passed over are never unescaped, and
// nesting is bounded so no line can exhaust the stack.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "json.h"

namespace kavo::sessions::record_json {

namespace od = simdjson::ondemand;

// Deeper values make the whole line unreadable.
inline constexpr int max_depth = 128;

// A number token as JSON writes it (grammar check only).
bool valid_number_token(std::string_view token);
// A string token with its quotes (and maybe trailing white space): every
// escape is valid and surrogate escapes come in pairs.
bool valid_string_token(std::string_view token);

class LineParser;

// Passes over `value` (at nesting `depth`), checking that it is valid JSON.
bool skip(od::value value, int depth);

// Passes over `value` like `skip` and gives its JSON text.
bool capture(od::value value, int depth, LineParser& parser, std::string_view& raw);

// Converts `value` into a JSON tree. Repeated keys: the last one wins.
bool to_json(od::value value, json& out, int depth);

// Whether the value is JSON null; a null is checked and consumed, any other
// value is left to read.
bool take_null(od::value& value, bool& is_null);

// Reads a string value, or null as absent; any other type fails. The view
// stays valid until the parser reads its next text.
bool optional_string(od::value value, std::optional<std::string_view>& out);
// Reads a bool value, or null as absent (false); any other type fails.
bool optional_bool(od::value value, bool& out);

// Holds one thread's parser and the padded copy of the line it reads.
class LineParser {
public:
    // Starts reading `line`; fails for anything but one JSON object (the
    // caller checks what follows it with `at_end`).
    bool begin(std::string_view line, od::object& out);
    // True when nothing but white space follows the object just read.
    bool at_end();
    // Where the next token begins; the end of the text when there is none.
    const char* location();

    static LineParser& for_this_thread();
    // A second parser for values whose reading must wait until their
    // object has been read to its end.
    static LineParser& spare_for_this_thread();

    // Starts reading a value given as its own JSON text.
    bool begin_value(std::string_view text, od::value& out);

    // Gives back the memory of an unusually long line, so that one huge
    // record does not stay resident in every thread that read one.
    void release_if_large();

private:
    bool load(std::string_view text);
    od::parser parser_;
    od::document document_;
    od::array array_;
    std::string buffer_;
    std::size_t text_size_ = 0;
};

}  // namespace kavo::sessions::record_json
