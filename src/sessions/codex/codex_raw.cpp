/*
 * Turns one JSON line into a Raw value, or into nothing when a part of it has the wrong shape.
 * parse_raw opens the line with the thread's parser and reads it through nested tables of keys and
 * readers: RAW_FIELDS for the line, PAYLOAD_FIELDS for its payload, PART_FIELDS for a content
 * part. A reader that returns false fails the table that called it, so one bad field discards the
 * whole line. Text is copied into strings that the Raw owns, so the result does not depend on the
 * line or the parser afterwards.
 */
#include "sessions/codex/codex_raw.h"

#include "sessions/record_json.h"

namespace kavo::sessions::codex {
namespace {

namespace od = simdjson::ondemand;
namespace rj = record_json;

// A text field: a string, or null for absent.
bool read_text(od::value value, std::optional<std::string>& out) {
    std::optional<std::string_view> text;
    if (!rj::optional_string(value, text)) return false;
    // Null gets here with `text` empty and leaves `out` unset, so callers cannot tell null from a
    // missing key.
    if (text) out = std::string(*text);
    return true;
}

// Records the kind of the value and keeps a string's text or an object's approval policy; other
// content is dropped. A number, boolean or array is accepted too, so a field read this way does
// not cost the line by its type alone.
bool read_loose(od::value value, Loose& out) {
    od::json_type type;
    if (value.type().get(type)) return false;
    // Null leaves through its case below with this fresh value, which is how it comes to read as
    // Kind::absent.
    out = Loose{};
    switch (type) {
        case od::json_type::string: {
            std::string_view text;
            if (!rj::string_value(value, text)) return false;
            out.kind = Loose::Kind::string;
            out.text = std::string(text);
            return true;
        }
        case od::json_type::object: {
            od::object object;
            if (value.get_object().get(object)) return false;
            out.kind = Loose::Kind::object;
            // Walked by hand instead of through a field table, so a repeated key is not refused
            // inside these objects as it is in the typed ones.
            for (auto field : object) {
                std::string_view key;
                if (!rj::field_key(field, key)) return false;
                od::value member;
                if (field.value().get(member)) return false;
                if (key == "approval_policy") {
                    // Any JSON value here; the last one counts.
                    od::json_type member_type;
                    if (member.type().get(member_type)) return false;
                    if (member_type == od::json_type::string) {
                        std::string_view text;
                        if (!rj::string_value(member, text)) return false;
                        out.approval_policy = std::string(text);
                        continue;
                    }
                    // A later value that is not a string clears an earlier one: "never" followed
                    // by null ends with no policy.
                    out.approval_policy.reset();
                }
                if (!rj::skip(member)) return false;
            }
            return true;
        }
        case od::json_type::null: return rj::skip(value);
        case od::json_type::number: out.kind = Loose::Kind::number; return rj::skip(value);
        case od::json_type::boolean: out.kind = Loose::Kind::boolean; return rj::skip(value);
        case od::json_type::array: out.kind = Loose::Kind::array; return rj::skip(value);
    }
    return false;
}

constexpr rj::Field<Part> PART_FIELDS[] = {
    {"type", [](od::value value, Part& part) { return read_text(value, part.type); }},
    {"text", [](od::value value, Part& part) { return read_text(value, part.text); }},
};

bool read_part(od::value value, Part& part) {
    od::object object;
    if (value.get_object().get(object)) return false;
    return rj::read_fields(object, PART_FIELDS, part);
}

// Null leaves `out` unset, while [] gives a list that is present but empty. `out` is assigned
// after the last element, so a part that fails leaves no half-read list behind.
bool read_content(od::value value, std::optional<std::vector<Part>>& out) {
    bool null = false;
    if (!rj::take_null(value, null)) return false;
    if (null) return true;
    od::array array;
    if (value.get_array().get(array)) return false;
    std::vector<Part> parts;
    for (auto element : array) {
        od::value item;
        if (element.get(item)) return false;
        Part part;
        if (!read_part(item, part)) return false;
        parts.push_back(std::move(part));
    }
    out = std::move(parts);
    return true;
}

// The first seven fields must be text or null, and a number there fails the line. The Loose ones
// take any JSON kind and leave it to the reader of the record to check which kind came.
constexpr rj::Field<Payload> PAYLOAD_FIELDS[] = {
    {"type", [](od::value value, Payload& p) { return read_text(value, p.type); }},
    {"role", [](od::value value, Payload& p) { return read_text(value, p.role); }},
    {"name", [](od::value value, Payload& p) { return read_text(value, p.name); }},
    {"call_id", [](od::value value, Payload& p) { return read_text(value, p.call_id); }},
    {"id", [](od::value value, Payload& p) { return read_text(value, p.id); }},
    {"cwd", [](od::value value, Payload& p) { return read_text(value, p.cwd); }},
    {"originator", [](od::value value, Payload& p) { return read_text(value, p.originator); }},
    {"content", [](od::value value, Payload& p) { return read_content(value, p.content); }},
    {"arguments", [](od::value value, Payload& p) { return read_loose(value, p.arguments); }},
    {"input", [](od::value value, Payload& p) { return read_loose(value, p.input); }},
    {"output", [](od::value value, Payload& p) { return read_loose(value, p.output); }},
    {"source", [](od::value value, Payload& p) { return read_loose(value, p.source); }},
    {"approval_policy", [](od::value value, Payload& p) { return read_loose(value, p.approval_policy); }},
    {"thread_settings", [](od::value value, Payload& p) { return read_loose(value, p.thread_settings); }},
};

bool read_payload(od::value value, std::optional<Payload>& out) {
    bool null = false;
    if (!rj::take_null(value, null)) return false;
    if (null) return true;
    od::object object;
    if (value.get_object().get(object)) return false;
    Payload payload;
    if (!rj::read_fields(object, PAYLOAD_FIELDS, payload)) return false;
    out = std::move(payload);
    return true;
}

// A line without "type" still parses: Raw::type stays empty and matches no branch in
// read_codex_record.
constexpr rj::Field<Raw> RAW_FIELDS[] = {
    {"timestamp", [](od::value value, Raw& raw) { return read_text(value, raw.timestamp); }},
    // The record type must be a string when given; null is refused.
    {"type",
     [](od::value value, Raw& raw) {
         std::string_view text;
         if (!rj::string_value(value, text)) return false;
         raw.type = std::string(text);
         return true;
     }},
    {"payload", [](od::value value, Raw& raw) { return read_payload(value, raw.payload); }},
};

}  // namespace

std::optional<Raw> parse_raw(std::string_view line, std::size_t slack) {
    auto& parser = rj::LineParser::for_this_thread();
    od::object object;
    if (!parser.begin(line, object, slack)) return std::nullopt;
    Raw raw;
    if (!rj::read_fields(object, RAW_FIELDS, raw)) return std::nullopt;
    // Has to follow the reading of the fields, since on-demand parsing gets to the end of the
    // object last. Bytes after it, such as a second object on the same line, refuse the line.
    if (!parser.at_end()) return std::nullopt;
    return raw;
}

}  // namespace kavo::sessions::codex
