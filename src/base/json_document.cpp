/*
 * Parses JSON text by recursive descent into a tree of nodes that remember where they end, and
 * reads records out of that tree. One cursor runs over the text, and the line and column of nodes
 * and parse errors come from it. The first failure ends the parse and travels up through each
 * level as the error side of the result. Repeated keys are kept while parsing and refused when a
 * record is asked for that key, so an unknown key may repeat. Records and the nodes they find
 * point into the tree, which must outlive them.
 */
#include "base/json_document.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "base/json_errors.h"

namespace kavo {

std::string JsonReadError::text() const {
    if (line == 0) return message;
    return fmt::format("{} at line {} column {}", message, line, column);
}

JsonReadError json_error_at(const JsonNode& node, std::string message) {
    return {std::move(message), node.line, node.column};
}

JsonReadError json_type_error(const JsonNode& node, std::string_view expected) {
    return json_error_at(node, invalid_type(node.shape(), expected));
}

JsonNode::JsonNode() = default;
JsonNode::JsonNode(const JsonNode&) = default;
JsonNode::JsonNode(JsonNode&&) noexcept = default;
JsonNode& JsonNode::operator=(const JsonNode&) = default;
JsonNode& JsonNode::operator=(JsonNode&&) noexcept = default;
JsonNode::~JsonNode() = default;

// Assigning by key lets a repeated key keep its first place but take its last value:
// {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}.
ordered_json JsonNode::to_ordered_json() const {
    switch (kind) {
        case Kind::scalar: return scalar;
        case Kind::array: {
            ordered_json out = ordered_json::array();
            for (const auto& item : items) out.push_back(item.to_ordered_json());
            return out;
        }
        case Kind::object: break;
    }
    ordered_json out = ordered_json::object();
    for (const auto& [key, value] : members) out[key] = value.to_ordered_json();
    return out;
}

// Line and column stay 0 throughout the new tree, so errors raised on its nodes carry no position.
JsonNode JsonNode::from_json(const ordered_json& value) {
    JsonNode node;
    if (value.is_array()) {
        node.kind = Kind::array;
        for (const auto& item : value) node.items.push_back(from_json(item));
    } else if (value.is_object()) {
        node.kind = Kind::object;
        for (auto it = value.begin(); it != value.end(); ++it) node.members.emplace_back(it.key(), from_json(it.value()));
    } else {
        node.scalar = value;
    }
    return node;
}

// Containers come back empty because the error text names just their kind; this spares converting
// everything below them. Scalars come back whole, since their value is quoted.
ordered_json JsonNode::shape() const {
    if (kind == Kind::array) return ordered_json::array();
    if (kind == Kind::object) return ordered_json::object();
    return scalar;
}

namespace {

constexpr int MAX_DEPTH = MAX_JSON_DEPTH;

// Cursor over borrowed text. Position, line and column move together in advance(), so skipping a
// byte any other way would put later error positions off. Neither peek() nor advance() checks for
// the end: callers must test at_end() first.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Expected<JsonNode, JsonReadError> document() {
        skip_space();
        auto value = parse_value(0);
        if (!value) return value;
        skip_space();
        if (pos_ < text_.size()) {
            // Steps over the offending byte first, because a position names the last byte
            // consumed. In "[1 2]" the same habit in parse_array reports the 2 at column 4.
            advance();
            return fail("trailing characters");
        }
        return value;
    }

private:
    // Reports the cursor as it stands, so whether the caller has advanced past the bad byte
    // decides which column is named.
    Unexpected<JsonReadError> fail(std::string message) const { return unexpected(JsonReadError{std::move(message), line_, column_}); }

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    void advance() {
        if (text_[pos_] == '\n') {
            ++line_;
            // The newline itself counts as column 0 of the new line, which makes the first byte
            // after it column 1.
            column_ = 0;
        } else {
            ++column_;
        }
        ++pos_;
    }
    void skip_space() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) advance();
    }
    // Must run right after the value's last byte is consumed and before any white space is
    // skipped; otherwise the node would not end where its value does.
    JsonNode finish(JsonNode node) const {
        node.line = line_;
        node.column = column_;
        return node;
    }

    // Expects white space already skipped, and leaves the cursor just behind the value. What may
    // follow is for the caller to judge.
    Expected<JsonNode, JsonReadError> parse_value(int depth) {
        if (at_end()) return fail("EOF while parsing a value");
        char c = peek();
        if (c == '{' || c == '[') {
            // Bounds the recursion and so the stack. The outermost container arrives with depth 0,
            // so 128 nested ones pass and the 129th is refused.
            if (depth >= MAX_DEPTH) return fail("recursion limit exceeded");
            return c == '{' ? parse_object(depth + 1) : parse_array(depth + 1);
        }
        if (c == '"') {
            auto s = parse_string();
            if (!s) return unexpected(std::move(s.error()));
            JsonNode node;
            node.scalar = std::move(*s);
            return finish(std::move(node));
        }
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
        // The first letter settles which word is meant, and any later mismatch is an error.
        // Letters after a complete word are left for the caller: "truex" reads as true and then
        // fails on the x.
        for (auto [word, value] : {std::pair<std::string_view, ordered_json>{"true", true}, {"false", false}, {"null", nullptr}}) {
            if (c == word[0]) {
                for (char w : word) {
                    if (at_end()) return fail("EOF while parsing a value");
                    if (peek() != w) {
                        advance();
                        return fail("expected ident");
                    }
                    advance();
                }
                JsonNode node;
                node.scalar = value;
                return finish(std::move(node));
            }
        }
        advance();
        return fail("expected value");
    }

    // Walks the JSON number grammar by hand to find where the number ends, then leaves the
    // conversion to nlohmann.
    Expected<JsonNode, JsonReadError> parse_number() {
        std::size_t start = pos_;
        if (peek() == '-') advance();
        if (at_end()) return fail("EOF while parsing a value");
        // A leading zero stands alone. In "01" the number ends after the 0, and the document then
        // fails with trailing characters at column 2.
        if (peek() == '0') {
            advance();
        } else if (peek() >= '1' && peek() <= '9') {
            while (!at_end() && peek() >= '0' && peek() <= '9') advance();
        } else {
            advance();
            return fail("invalid number");
        }
        if (!at_end() && peek() == '.') {
            advance();
            if (at_end() || !(peek() >= '0' && peek() <= '9')) return fail("invalid number");
            while (!at_end() && peek() >= '0' && peek() <= '9') advance();
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            advance();
            if (!at_end() && (peek() == '+' || peek() == '-')) advance();
            if (at_end() || !(peek() >= '0' && peek() <= '9')) return fail("invalid number");
            while (!at_end() && peek() >= '0' && peek() <= '9') advance();
        }
        JsonNode node;
        // The grammar is already checked, but nlohmann still throws when a number does not fit a
        // double, such as 1e999. The exception is turned into an ordinary read error here.
        try {
            node.scalar = ordered_json::parse(text_.substr(start, pos_ - start));
        } catch (const std::exception&) {
            return fail("number out of range");
        }
        return finish(std::move(node));
    }

    // Reads exactly four hex digits, in either case: "0041" gives 65. On false the cursor rests on
    // the bad digit or at the end, and the value is not usable.
    bool hex4(unsigned& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) return false;
            char c = peek();
            unsigned v;
            if (c >= '0' && c <= '9') v = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v = static_cast<unsigned>(c - 'A' + 10);
            else return false;
            out = out * 16 + v;
            advance();
        }
        return true;
    }

    Expected<std::string, JsonReadError> parse_string() {
        advance();  // the opening quote
        std::string out;
        while (true) {
            if (at_end()) return fail("EOF while parsing a string");
            char c = peek();
            if (c == '"') {
                advance();
                return out;
            }
            // The cast matters where char is signed: bytes from 0x80 up would be negative there
            // and be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                advance();
                return fail("control character (\\u0000-\\u001F) found while parsing a string");
            }
            if (static_cast<unsigned char>(c) >= 0x80) {
                // JSON text is UTF-8: an invalid sequence fails the read.
                // (ICU directly: the text layer stands above this one.)
                std::string_view rest = text_.substr(pos_, 4);
                std::int32_t length = 0;
                UChar32 decoded;
                U8_NEXT(reinterpret_cast<const std::uint8_t*>(rest.data()), length, static_cast<std::int32_t>(rest.size()),
                        decoded);
                if (decoded < 0) {
                    advance();
                    return fail("invalid unicode code point");
                }
                std::size_t end = pos_ + static_cast<std::size_t>(length);
                out.append(text_.substr(pos_, end - pos_));
                while (pos_ < end) advance();
                continue;
            }
            if (c != '\\') {
                out += c;
                advance();
                continue;
            }
            advance();
            if (at_end()) return fail("EOF while parsing a string");
            char e = peek();
            // The escape letter is consumed before it is judged, so an invalid escape is reported
            // at that letter.
            advance();
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp;
                    if (!hex4(cp)) return fail("invalid escape");
                    // A low surrogate is valid just as the second half of a pair, which the next
                    // branch consumes; met here, it has no first half.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        unsigned low;
                        if (at_end() || peek() != '\\') return fail("unexpected end of hex escape");
                        advance();
                        if (at_end() || peek() != 'u') return fail("unexpected end of hex escape");
                        advance();
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    char encoded[4];
                    std::int32_t length = 0;
                    // The macro does not check for room. Four bytes suffice because surrogates are
                    // gone by now and a joined pair is at most 0x10FFFF.
                    U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(encoded), length, static_cast<UChar32>(cp));
                    out.append(encoded, static_cast<std::size_t>(length));
                    break;
                }
                default: return fail("invalid escape");
            }
        }
    }

    Expected<JsonNode, JsonReadError> parse_array(int depth) {
        // Consumes the bracket that parse_value has merely looked at.
        advance();
        JsonNode node;
        node.kind = JsonNode::Kind::array;
        skip_space();
        if (at_end()) return fail("EOF while parsing a list");
        if (peek() == ']') {
            advance();
            return finish(std::move(node));
        }
        while (true) {
            skip_space();
            auto item = parse_value(depth);
            if (!item) return item;
            node.items.push_back(std::move(*item));
            skip_space();
            if (at_end()) return fail("EOF while parsing a list");
            char c = peek();
            advance();
            if (c == ']') return finish(std::move(node));
            if (c != ',') return fail("expected `,` or `]`");
            // Looks past the comma so that "[1,]" fails with "trailing comma" at column 4;
            // parse_value would call the bracket a missing value.
            skip_space();
            if (!at_end() && peek() == ']') {
                advance();
                return fail("trailing comma");
            }
        }
    }

    Expected<JsonNode, JsonReadError> parse_object(int depth) {
        advance();
        JsonNode node;
        node.kind = JsonNode::Kind::object;
        skip_space();
        if (at_end()) return fail("EOF while parsing an object");
        if (peek() == '}') {
            advance();
            return finish(std::move(node));
        }
        while (true) {
            skip_space();
            if (at_end()) return fail("EOF while parsing an object");
            if (peek() != '"') {
                advance();
                return fail("key must be a string");
            }
            auto key = parse_string();
            if (!key) return unexpected(std::move(key.error()));
            skip_space();
            if (at_end()) return fail("EOF while parsing an object");
            if (peek() != ':') {
                advance();
                return fail("expected `:`");
            }
            advance();
            skip_space();
            auto value = parse_value(depth);
            if (!value) return value;
            // Repeats are appended like other members, because find() needs to see both to report
            // them.
            node.members.emplace_back(std::move(*key), std::move(*value));
            skip_space();
            if (at_end()) return fail("EOF while parsing an object");
            char c = peek();
            advance();
            if (c == '}') return finish(std::move(node));
            if (c != ',') return fail("expected `,` or `}`");
            skip_space();
            if (!at_end() && peek() == '}') {
                advance();
                return fail("trailing comma");
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    // Column of the last consumed byte, 0 while the line has none.
    std::size_t column_ = 0;
};

}  // namespace

Expected<JsonNode, JsonReadError> parse_json_document(std::string_view text) { return Parser(text).document(); }

// The record stores the node's address, so it must not be opened on a temporary that dies before
// it.
Expected<JsonRecord, JsonReadError> JsonRecord::open(const JsonNode& node, std::string_view expected) {
    if (!node.is_object()) return unexpected(json_type_error(node, expected));
    return JsonRecord(node);
}

// Goes through all members even after a match, since a repeat may come later. Absence is a success
// holding a null pointer, so callers must check both the result and the pointer.
Expected<const JsonNode*, JsonReadError> JsonRecord::find(std::string_view key) const {
    const JsonNode* found = nullptr;
    for (const auto& [name, value] : node_->members) {
        if (name != key) continue;
        // Positioned at the end of the whole record, not at the repeated member.
        if (found) return unexpected(json_error_at(*node_, fmt::format("duplicate field `{}`", key)));
        found = &value;
    }
    return found;
}

// Turns find()'s null pointer into an error, so a successful result can be dereferenced without a
// further check.
Expected<const JsonNode*, JsonReadError> JsonRecord::require(std::string_view key) const {
    auto found = find(key);
    if (!found) return found;
    if (!*found) return unexpected(json_error_at(*node_, fmt::format("missing field `{}`", key)));
    return found;
}

Expected<std::string, JsonReadError> read_string(const JsonNode& node) {
    if (!node.is_string()) return unexpected(json_type_error(node, "a string"));
    return node.scalar.get<std::string>();
}

Expected<std::string, JsonReadError> required_text(const JsonRecord& record, std::string_view key) {
    auto found = record.require(key);
    if (!found) return unexpected(std::move(found.error()));
    // The first star opens the result, the second follows the pointer, which require() has made
    // sure is not null.
    return read_string(**found);
}

}  // namespace kavo
