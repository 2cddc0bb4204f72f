#pragma once
// A JSON reader for the program's own files that keeps what nlohmann's tree
// loses: keys given twice in one object, and where each value ends (for
// errors that name the line and column, as the interface shows them).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "base/json.h"

namespace kavo {

struct JsonNode {
    enum class Kind { scalar, array, object };
    Kind kind = Kind::scalar;
    ordered_json scalar;  // null, boolean, number or string
    std::vector<JsonNode> items;
    std::vector<std::pair<std::string, JsonNode>> members;  // in file order, repeats kept
    // Where the value ends (1-based); 0 for values that did not come from text.
    std::size_t line = 0;
    std::size_t column = 0;

    // Out of line, where JsonNode is complete (clang needs the members' type whole).
    JsonNode();
    JsonNode(const JsonNode&);
    JsonNode(JsonNode&&) noexcept;
    JsonNode& operator=(const JsonNode&);
    JsonNode& operator=(JsonNode&&) noexcept;
    ~JsonNode();

    bool is_object() const { return kind == Kind::object; }
    bool is_array() const { return kind == Kind::array; }
    bool is_string() const { return kind == Kind::scalar && scalar.is_string(); }
    bool is_null() const { return kind == Kind::scalar && scalar.is_null(); }

    // The value as nlohmann JSON; a repeated key keeps its last value.
    ordered_json to_ordered_json() const;
    static JsonNode from_json(const ordered_json& value);
    // A stand-in of the same kind, for "invalid type" texts.
    ordered_json shape() const;
};

// A failure with the position it refers to; `text()` adds " at line {} column {}"
// when there is one.
struct [[nodiscard]] JsonReadError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;
    std::string text() const;
};

JsonReadError json_error_at(const JsonNode& node, std::string message);
// "invalid type: …, expected {expected}" at `node`.
JsonReadError json_type_error(const JsonNode& node, std::string_view expected);

// One JSON value, white space around it allowed, nothing else. Nesting is
// limited to 128 levels.
Expected<JsonNode, JsonReadError> parse_json_document(std::string_view text);

// Record-reading helpers. A record's known keys may not repeat; keys it does
// not know are ignored.
class JsonRecord {
public:
    // Fails unless `node` is an object; `expected` names the record ("struct Conversation").
    static Expected<JsonRecord, JsonReadError> open(const JsonNode& node, std::string_view expected);
    // The member under `key`, none when absent; a repeated key is an error.
    Expected<const JsonNode*, JsonReadError> find(std::string_view key) const;
    Expected<const JsonNode*, JsonReadError> require(std::string_view key) const;
    const JsonNode& node() const { return *node_; }

private:
    explicit JsonRecord(const JsonNode& node) : node_(&node) {}
    const JsonNode* node_;
};

template <class T>
using JsonRead = Expected<T, JsonReadError>;

// Binds `var` to the reading `expr`, or returns its error from the caller.
#define KAVO_READ(var, expr) \
    auto var = (expr);       \
    if (!var) return unexpected(std::move(var.error()))

Expected<std::string, JsonReadError> read_string(const JsonNode& node);
// The text under a key that must be present.
Expected<std::string, JsonReadError> required_text(const JsonRecord& record, std::string_view key);

}  // namespace kavo
