#include "sessions/codex/codex_raw.h"

#include <array>
#include <bitset>

#include "sessions/record_json.h"

namespace kavo::sessions::codex {
namespace {

namespace od = simdjson::ondemand;
namespace rj = record_json;

// Marks a key as seen; false when it was seen before in the same object.
template <std::size_t N>
bool first_time(std::bitset<N>& seen, std::size_t index) {
    if (seen.test(index)) return false;
    seen.set(index);
    return true;
}

// A text field: a string, or null for absent.
bool read_text(od::value value, std::optional<std::string>& out) {
    std::optional<std::string_view> text;
    if (!rj::optional_string(value, text)) return false;
    if (text) out = std::string(*text);
    return true;
}

bool read_loose(od::value value, Loose& out) {
    od::json_type type;
    if (value.type().get(type)) return false;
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

bool read_part(od::value value, Part& part) {
    od::object object;
    if (value.get_object().get(object)) return false;
    std::bitset<2> seen;
    for (auto field : object) {
        std::string_view key;
        if (!rj::field_key(field, key)) return false;
        od::value member;
        if (field.value().get(member)) return false;
        bool ok;
        if (key == "type")
            ok = first_time(seen, 0) && read_text(member, part.type);
        else if (key == "text")
            ok = first_time(seen, 1) && read_text(member, part.text);
        else
            ok = rj::skip(member);
        if (!ok) return false;
    }
    return true;
}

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

constexpr std::array<std::string_view, 14> PAYLOAD_KEYS = {
    "type",      "role",  "name",   "call_id", "id",     "cwd",    "originator",
    "content",   "arguments", "input", "output", "source", "approval_policy", "thread_settings"};

bool read_payload(od::value value, std::optional<Payload>& out) {
    bool null = false;
    if (!rj::take_null(value, null)) return false;
    if (null) return true;
    od::object object;
    if (value.get_object().get(object)) return false;
    Payload payload;
    std::bitset<PAYLOAD_KEYS.size()> seen;
    std::optional<std::string>* texts[] = {&payload.type, &payload.role, &payload.name, &payload.call_id,
                                           &payload.id,   &payload.cwd,  &payload.originator};
    Loose* loose[] = {&payload.arguments, &payload.input,           &payload.output,
                      &payload.source,    &payload.approval_policy, &payload.thread_settings};
    for (auto field : object) {
        std::string_view key;
        if (!rj::field_key(field, key)) return false;
        od::value member;
        if (field.value().get(member)) return false;
        std::size_t index = 0;
        while (index < PAYLOAD_KEYS.size() && PAYLOAD_KEYS[index] != key) ++index;
        bool ok;
        if (index == PAYLOAD_KEYS.size())
            ok = rj::skip(member);
        else if (!first_time(seen, index))
            ok = false;
        else if (index < 7)
            ok = read_text(member, *texts[index]);
        else if (index == 7)
            ok = read_content(member, payload.content);
        else
            ok = read_loose(member, *loose[index - 8]);
        if (!ok) return false;
    }
    out = std::move(payload);
    return true;
}

}  // namespace

std::optional<Raw> parse_raw(std::string_view line, std::size_t slack) {
    auto& parser = rj::LineParser::for_this_thread();
    od::object object;
    if (!parser.begin(line, object, slack)) return std::nullopt;
    Raw raw;
    std::bitset<3> seen;
    for (auto field : object) {
        std::string_view key;
        if (!rj::field_key(field, key)) return std::nullopt;
        od::value member;
        if (field.value().get(member)) return std::nullopt;
        bool ok;
        if (key == "timestamp") {
            ok = first_time(seen, 0) && read_text(member, raw.timestamp);
        } else if (key == "type") {
            // The record type must be a string when given; null is refused.
            std::string_view text;
            ok = first_time(seen, 1) && rj::string_value(member, text);
            if (ok) raw.type = std::string(text);
        } else if (key == "payload") {
            ok = first_time(seen, 2) && read_payload(member, raw.payload);
        } else {
            ok = rj::skip(member);
        }
        if (!ok) return std::nullopt;
    }
    if (!parser.at_end()) return std::nullopt;
    return raw;
}

}  // namespace kavo::sessions::codex
