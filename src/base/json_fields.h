#pragma once
// Reading a record of the program's own JSON by a table of its fields instead
// of one early return per key. The record must be an object; each listed key
// may appear once; keys not listed are ignored. Fields are read in table
// order, so the first failure in that order is the one answered.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/json_document.h"

namespace kavo {

enum class FieldPresence {
    required,        // absent: "missing field `key`"
    may_be_absent,   // absent: left as it is; null is read like any value
    absent_or_null,  // absent or null: left as it is
};

template <class T>
struct JsonField {
    std::string_view key;
    FieldPresence presence = FieldPresence::required;
    std::function<JsonRead<Unit>(const JsonNode&, T&)> read;
};

template <class T>
using JsonFields = std::vector<JsonField<T>>;

// Whether a record may also be written as an array of its fields in table
// order (at most as many as the table has; the rest keep their start values).
enum class RecordForm { object, object_or_sequence };

// `node` read into `start` by `fields`; `expected` names the record in type
// errors ("struct Conversation").
template <class T>
[[nodiscard]] JsonRead<T> read_fields(const JsonNode& node, std::string_view expected, const JsonFields<T>& fields,
                                      T start = T{}, RecordForm form = RecordForm::object) {
    if (form == RecordForm::object_or_sequence && node.is_array()) {
        bool missing = false;
        for (std::size_t i = node.items.size(); i < fields.size(); ++i)
            missing = missing || fields[i].presence == FieldPresence::required;
        if (node.items.size() > fields.size() || missing)
            return unexpected(json_error_at(node, fmt::format("invalid length {}, expected {} with {} elements",
                                                              node.items.size(), expected, fields.size())));
        for (std::size_t i = 0; i < node.items.size(); ++i) {
            const JsonNode& value = node.items[i];
            if (fields[i].presence == FieldPresence::absent_or_null && value.is_null()) continue;
            if (auto read = fields[i].read(value, start); !read) return unexpected(std::move(read.error()));
        }
        return start;
    }
    auto record = JsonRecord::open(node, expected);
    if (!record) return unexpected(std::move(record.error()));
    for (const auto& field : fields) {
        auto found = field.presence == FieldPresence::required ? record->require(field.key) : record->find(field.key);
        if (!found) return unexpected(std::move(found.error()));
        const JsonNode* value = *found;
        if (!value || (field.presence == FieldPresence::absent_or_null && value->is_null())) continue;
        if (auto read = field.read(*value, start); !read) return unexpected(std::move(read.error()));
    }
    return start;
}

// A string naming one of `variants` (two or more), as its value.
template <class E, std::size_t N>
JsonRead<E> read_variant(const JsonNode& node, const std::pair<std::string_view, E> (&variants)[N]) {
    static_assert(N >= 2);
    auto name = read_string(node);
    if (!name) return unexpected(std::move(name.error()));
    for (const auto& [text, value] : variants)
        if (*name == text) return value;
    std::string expected;
    if (N == 2) {
        expected = fmt::format("`{}` or `{}`", variants[0].first, variants[1].first);
    } else {
        expected = "one of ";
        for (std::size_t i = 0; i < N; ++i) expected += fmt::format("{}`{}`", i ? ", " : "", variants[i].first);
    }
    return unexpected(json_error_at(node, fmt::format("unknown variant `{}`, expected {}", *name, expected)));
}

// A field whose value `read` turns into the member (or into what the member
// holds, for an optional member).
template <class T, class M, class R>
JsonField<T> value_field(std::string_view key, M T::*member, JsonRead<R> (*read)(const JsonNode&),
                         FieldPresence presence = FieldPresence::required) {
    return {key, presence, [member, read](const JsonNode& value, T& out) -> JsonRead<Unit> {
                auto got = read(value);
                if (!got) return unexpected(std::move(got.error()));
                out.*member = std::move(*got);
                return Unit{};
            }};
}

// A string field.
template <class T, class M>
JsonField<T> text_field(std::string_view key, M T::*member, FieldPresence presence = FieldPresence::required) {
    return value_field(key, member, &read_string, presence);
}

// An array field, each item read by `read`.
template <class T, class R>
JsonField<T> list_field(std::string_view key, std::vector<R> T::*member, JsonRead<R> (*read)(const JsonNode&),
                        FieldPresence presence = FieldPresence::required) {
    return {key, presence, [member, read](const JsonNode& value, T& out) -> JsonRead<Unit> {
                if (!value.is_array()) return unexpected(json_type_error(value, "a sequence"));
                for (const auto& item : value.items) {
                    auto got = read(item);
                    if (!got) return unexpected(std::move(got.error()));
                    (out.*member).push_back(std::move(*got));
                }
                return Unit{};
            }};
}

}  // namespace kavo
