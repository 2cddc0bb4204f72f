#pragma once
// Reading the agents' record lines with simdjson On-Demand. Lines are
// untrusted: every value is either read or passed over with a check that it is
// valid JSON, large strings that are passed over are never unescaped, values
// passed over are checked without recursion, and nesting is bounded where a
// value is built into a tree, so no line can exhaust the stack.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "base/grown_bytes.h"
#include "base/json.h"

namespace kavo::sessions::record_json {

namespace od = simdjson::ondemand;

// Values built into a tree deeper than this make the whole line unreadable.
inline constexpr int MAX_DEPTH = 128;

// A number token as JSON writes it (grammar check only).
bool valid_number_token(std::string_view token);
// A string token with its quotes (and maybe trailing white space): every
// escape is valid. A lone surrogate escape is valid JSON and accepted.
bool valid_string_token(std::string_view token);
// Exactly one JSON value, maybe with white space around it; checked without
// recursion, at any depth. The parser has already checked UTF-8 and control
// characters for the whole line.
bool valid_json_text(std::string_view text);

// Passes over `value` at any depth, checking that it is valid JSON.
bool skip(od::value value);

// Passes over `value` like `skip` and gives its JSON text.
bool capture(od::value value, std::string_view& raw);

// Reads a string value; a lone surrogate escape, which JSON allows but the
// parser refuses, reads as U+FFFD. The view stays valid until the thread's
// parser begins its next line.
bool string_value(od::value& value, std::string_view& out);
// Reads a member's name, a lone surrogate escape as U+FFFD like
// `string_value`; such a name matches none a reader looks for.
bool field_key(simdjson::simdjson_result<od::field>& field, std::string_view& key);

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

// One key of an object and how its value is read into a record of `Out`.
template <class Out>
struct Field {
    std::string_view key;
    bool (*read)(od::value value, Out& out);
    // Absent: the object is unreadable.
    bool required = false;
};

// Reads the members of `object` by `fields`: a key of the table by the
// reader beside it, any other key passed over. A key given twice, a required
// key missing, or a value its reader refuses, makes the object unreadable.
// `in_order`, when given, tells whether every key was one of the table's and
// they came in the table's order.
template <class Out, std::size_t N>
bool read_fields(od::object object, const Field<Out> (&fields)[N], Out& out, bool* in_order = nullptr) {
    static_assert(N <= 32, "the keys seen are noted in 32 bits");
    std::uint32_t seen = 0;
    std::size_t next = 0;
    bool ordered = true;
    for (auto field : object) {
        std::string_view key;
        if (!field_key(field, key)) return false;
        od::value value;
        if (field.value().get(value)) return false;
        std::size_t k = 0;
        while (k < N && fields[k].key != key) ++k;
        if (k == N) {
            ordered = false;
            if (!skip(value)) return false;
            continue;
        }
        if (seen & (1u << k)) return false;
        seen |= 1u << k;
        ordered = ordered && k >= next;
        next = k + 1;
        if (!fields[k].read(value, out)) return false;
    }
    for (std::size_t k = 0; k < N; ++k)
        if (fields[k].required && !(seen & (1u << k))) return false;
    if (in_order) *in_order = ordered;
    return true;
}

// The bytes a parser reads past a text's end.
inline constexpr std::size_t PARSE_SLACK = 64;

// Holds one thread's parser and the padded copy of the line it reads.
class LineParser {
public:
    // Starts reading `line`; fails for anything but one JSON object (the
    // caller checks what follows it with `at_end`). With `slack` of at least
    // PARSE_SLACK (bytes after the line that may be read), the line is read
    // where it lies; else from a padded copy.
    bool begin(std::string_view line, od::object& out, std::size_t slack = 0);
    // True when nothing but white space follows the object just read.
    bool at_end();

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
    bool load(std::string_view text, std::size_t slack);
    od::parser parser_;
    od::document document_;
    od::array array_;
    // The padded copy. Not a string: growing one to a longer line's size
    // would first fill it.
    GrownBytes buffer_;
};

}  // namespace kavo::sessions::record_json
