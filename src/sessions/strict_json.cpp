/*
 * Reads JSON values to their end so that an error inside them is found even when nobody wants
 * their content. simdjson On-Demand parses lazily, so a bad string, number or atom shows up only
 * when that value is asked for; the walk asks for each one and drops it. Once the top value is
 * consumed, the end check looks for anything left over.
 */
#include "sessions/strict_json.h"

namespace kavo::sessions::strict_json {

simdjson::error_code check_value(od::value value, int depth) {
    // The parser bounds nesting too; this keeps the walk's own stack small.
    if (depth > 512) return simdjson::DEPTH_ERROR;
    od::json_type type;
    if (auto error = value.type().get(type)) return error;
    switch (type) {
        case od::json_type::object: {
            od::object object;
            if (auto error = value.get_object().get(object)) return error;
            for (auto field : object) {
                std::string_view key;
                // Unescaping the key is what checks its escapes; the raw key would let a bad one
                // through.
                if (auto error = field.unescaped_key().get(key)) return error;
                od::value member;
                if (auto error = field.value().get(member)) return error;
                if (auto error = check_value(member, depth + 1)) return error;
            }
            return simdjson::SUCCESS;
        }
        case od::json_type::array: {
            od::array array;
            if (auto error = value.get_array().get(array)) return error;
            for (auto element : array) {
                od::value item;
                if (auto error = element.get(item)) return error;
                if (auto error = check_value(item, depth + 1)) return error;
            }
            return simdjson::SUCCESS;
        }
        case od::json_type::string: {
            std::string_view text;
            return value.get_string().get(text);
        }
        case od::json_type::number: {
            double number;
            // Reading as a double also accepts integers too large for 64 bits.
            return value.get_double().get(number);
        }
        case od::json_type::boolean: {
            bool flag;
            return value.get_bool().get(flag);
        }
        case od::json_type::null: {
            bool null = false;
            if (auto error = value.is_null().get(null)) return error;
            return null ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
        }
    }
    return simdjson::INCORRECT_TYPE;
}

bool at_document_end(od::document& document) {
    const char* location = nullptr;
    return document.current_location().get(location) == simdjson::OUT_OF_BOUNDS;
}

od::parser& thread_parser() {
    // simdjson allows one live document per parser, so a line must be finished with before the
    // same thread iterates the next.
    thread_local od::parser parser;
    return parser;
}

}  // namespace kavo::sessions::strict_json
