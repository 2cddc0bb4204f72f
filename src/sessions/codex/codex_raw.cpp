#include "sessions/codex/codex_raw.h"

#include <array>
#include <bitset>

#include "sessions/strict_json.h"

namespace kavo::sessions::codex {
namespace {

namespace od = simdjson::ondemand;
using strict_json::check_value;
using simdjson::error_code;

// Marks a key as seen; false when it was seen before in the same object.
template <std::size_t N>
bool first_time(std::bitset<N>& seen, std::size_t index) {
    if (seen.test(index)) return false;
    seen.set(index);
    return true;
}

bool is_null(od::value& value) {
    od::json_type type;
    return !value.type().get(type) && type == od::json_type::null;
}

// A text field: a string, or null for absent.
error_code read_text(od::value value, std::optional<std::string>& out) {
    if (is_null(value)) {
        bool null = false;
        if (auto error = value.is_null().get(null)) return error;
        return null ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
    }
    std::string_view text;
    if (auto error = value.get_string().get(text)) return error;
    out = std::string(text);
    return simdjson::SUCCESS;
}

error_code read_loose(od::value value, Loose& out) {
    od::json_type type;
    if (auto error = value.type().get(type)) return error;
    out = Loose{};
    switch (type) {
        case od::json_type::string: {
            std::string_view text;
            if (auto error = value.get_string().get(text)) return error;
            out.kind = Loose::Kind::string;
            out.text = std::string(text);
            return simdjson::SUCCESS;
        }
        case od::json_type::object: {
            od::object object;
            if (auto error = value.get_object().get(object)) return error;
            out.kind = Loose::Kind::object;
            for (auto field : object) {
                std::string_view key;
                if (auto error = field.unescaped_key().get(key)) return error;
                od::value member;
                if (auto error = field.value().get(member)) return error;
                if (key == "approval_policy") {
                    // Any JSON value here; the last one counts.
                    od::json_type member_type;
                    if (auto error = member.type().get(member_type)) return error;
                    if (member_type == od::json_type::string) {
                        std::string_view text;
                        if (auto error = member.get_string().get(text)) return error;
                        out.approval_policy = std::string(text);
                        continue;
                    }
                    out.approval_policy.reset();
                }
                if (auto error = check_value(member, 1)) return error;
            }
            return simdjson::SUCCESS;
        }
        case od::json_type::null: return check_value(value);
        case od::json_type::number: out.kind = Loose::Kind::number; return check_value(value);
        case od::json_type::boolean: out.kind = Loose::Kind::boolean; return check_value(value);
        case od::json_type::array: out.kind = Loose::Kind::array; return check_value(value);
    }
    return simdjson::INCORRECT_TYPE;
}

error_code read_part(od::value value, Part& part) {
    od::object object;
    if (auto error = value.get_object().get(object)) return error;
    std::bitset<2> seen;
    for (auto field : object) {
        std::string_view key;
        if (auto error = field.unescaped_key().get(key)) return error;
        od::value member;
        if (auto error = field.value().get(member)) return error;
        error_code error;
        if (key == "type")
            error = first_time(seen, 0) ? read_text(member, part.type) : simdjson::INCORRECT_TYPE;
        else if (key == "text")
            error = first_time(seen, 1) ? read_text(member, part.text) : simdjson::INCORRECT_TYPE;
        else
            error = check_value(member, 1);
        if (error) return error;
    }
    return simdjson::SUCCESS;
}

error_code read_content(od::value value, std::optional<std::vector<Part>>& out) {
    if (is_null(value)) return check_value(value);
    od::array array;
    if (auto error = value.get_array().get(array)) return error;
    std::vector<Part> parts;
    for (auto element : array) {
        od::value item;
        if (auto error = element.get(item)) return error;
        Part part;
        if (auto error = read_part(item, part)) return error;
        parts.push_back(std::move(part));
    }
    out = std::move(parts);
    return simdjson::SUCCESS;
}

constexpr std::array<std::string_view, 16> PAYLOAD_KEYS = {
    "type",    "role",      "name",   "call_id", "id",     "cwd",    "originator",      "content",
    "arguments", "input",   "output", "source",  "approval_policy", "thread_settings", "", ""};

error_code read_payload(od::value value, std::optional<Payload>& out) {
    if (is_null(value)) return check_value(value);
    od::object object;
    if (auto error = value.get_object().get(object)) return error;
    Payload payload;
    std::bitset<16> seen;
    std::optional<std::string>* texts[] = {&payload.type, &payload.role, &payload.name, &payload.call_id,
                                           &payload.id,   &payload.cwd,  &payload.originator};
    Loose* loose[] = {&payload.arguments, &payload.input,           &payload.output,
                      &payload.source,    &payload.approval_policy, &payload.thread_settings};
    for (auto field : object) {
        std::string_view key;
        if (auto error = field.unescaped_key().get(key)) return error;
        od::value member;
        if (auto error = field.value().get(member)) return error;
        std::size_t index = 0;
        while (index < 14 && PAYLOAD_KEYS[index] != key) ++index;
        error_code error;
        if (index == 14)
            error = check_value(member, 1);
        else if (!first_time(seen, index))
            error = simdjson::INCORRECT_TYPE;
        else if (index < 7)
            error = read_text(member, *texts[index]);
        else if (index == 7)
            error = read_content(member, payload.content);
        else
            error = read_loose(member, *loose[index - 8]);
        if (error) return error;
    }
    out = std::move(payload);
    return simdjson::SUCCESS;
}

}  // namespace

std::optional<Raw> parse_raw(std::string_view line) {
    simdjson::padded_string padded(line);
    od::document document;
    if (strict_json::thread_parser().iterate(padded).get(document)) return std::nullopt;
    od::object object;
    if (document.get_object().get(object)) return std::nullopt;
    Raw raw;
    std::bitset<3> seen;
    for (auto field : object) {
        std::string_view key;
        if (field.unescaped_key().get(key)) return std::nullopt;
        od::value member;
        if (field.value().get(member)) return std::nullopt;
        error_code error;
        if (key == "timestamp") {
            error = first_time(seen, 0) ? read_text(member, raw.timestamp) : simdjson::INCORRECT_TYPE;
        } else if (key == "type") {
            // The record type must be a string when given; null is refused.
            std::string_view text;
            error = first_time(seen, 1) ? member.get_string().get(text) : simdjson::INCORRECT_TYPE;
            if (!error) raw.type = std::string(text);
        } else if (key == "payload") {
            error = first_time(seen, 2) ? read_payload(member, raw.payload) : simdjson::INCORRECT_TYPE;
        } else {
            error = check_value(member, 1);
        }
        if (error) return std::nullopt;
    }
    if (!strict_json::at_document_end(document)) return std::nullopt;
    return raw;
}

}  // namespace kavo::sessions::codex
