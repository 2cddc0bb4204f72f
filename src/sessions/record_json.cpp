#include "sessions/record_json.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace kavo::sessions::record_json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

unsigned hex4(const char* p) {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        char c = p[i];
        v <<= 4;
        if (is_digit(c)) v |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
        else v |= static_cast<unsigned>(c - 'A' + 10);
    }
    return v;
}

std::string_view trim_token(std::string_view token) {
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    return token;
}

bool number_to_json(od::value& value, json& out) {
    std::string_view token = trim_token(value.raw_json_token());
    od::number number;
    if (!value.get_number().get(number)) {
        if (number.is_uint64()) {
            out = number.get_uint64();
        } else if (number.is_int64()) {
            std::int64_t n = number.get_int64();
            if (n >= 0) out = static_cast<std::uint64_t>(n);
            else out = n;
        } else {
            out = number.get_double();
        }
        return true;
    }
    // Integers beyond 64 bits are still JSON: keep them as floating point,
    // as long as they stay finite.
    if (!valid_number_token(token)) return false;
    std::string copy(token);
    double d = std::strtod(copy.c_str(), nullptr);
    if (!std::isfinite(d)) return false;
    out = d;
    return true;
}

}  // namespace

bool valid_number_token(std::string_view t) {
    t = trim_token(t);
    std::size_t i = 0, n = t.size();
    if (i < n && t[i] == '-') ++i;
    if (i >= n) return false;
    if (t[i] == '0') {
        ++i;
    } else if (is_digit(t[i])) {
        while (i < n && is_digit(t[i])) ++i;
    } else {
        return false;
    }
    if (i < n && t[i] == '.') {
        ++i;
        if (i >= n || !is_digit(t[i])) return false;
        while (i < n && is_digit(t[i])) ++i;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        if (i >= n || !is_digit(t[i])) return false;
        while (i < n && is_digit(t[i])) ++i;
    }
    return i == n;
}

bool valid_string_token(std::string_view t) {
    t = trim_token(t);
    if (t.size() < 2 || t.front() != '"' || t.back() != '"') return false;
    const char* p = t.data() + 1;
    const char* end = t.data() + t.size() - 1;
    while (true) {
        const char* slash = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
        if (!slash) return true;
        if (slash + 1 >= end) return false;
        char e = slash[1];
        if (e == 'u') {
            if (end - slash < 6 || !is_hex(slash[2]) || !is_hex(slash[3]) || !is_hex(slash[4]) || !is_hex(slash[5]))
                return false;
            unsigned u = hex4(slash + 2);
            p = slash + 6;
            if (u >= 0xDC00 && u <= 0xDFFF) return false;
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (end - p < 6 || p[0] != '\\' || p[1] != 'u' || !is_hex(p[2]) || !is_hex(p[3]) || !is_hex(p[4]) ||
                    !is_hex(p[5]))
                    return false;
                unsigned low = hex4(p + 2);
                if (low < 0xDC00 || low > 0xDFFF) return false;
                p += 6;
            }
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
            p = slash + 2;
        } else {
            return false;
        }
    }
}

bool skip(od::value value, int depth) {
    if (depth > max_depth) return false;
    od::json_type type;
    if (value.type().get(type)) return false;
    switch (type) {
        case od::json_type::object: {
            od::object object;
            if (value.get_object().get(object)) return false;
            for (auto field : object) {
                std::string_view key;
                if (field.unescaped_key().get(key)) return false;
                od::value member;
                if (field.value().get(member)) return false;
                if (!skip(member, depth + 1)) return false;
            }
            return true;
        }
        case od::json_type::array: {
            od::array array;
            if (value.get_array().get(array)) return false;
            for (auto element : array) {
                od::value item;
                if (element.get(item)) return false;
                if (!skip(item, depth + 1)) return false;
            }
            return true;
        }
        case od::json_type::string: return valid_string_token(value.raw_json_token());
        case od::json_type::number: return valid_number_token(value.raw_json_token());
        case od::json_type::boolean: {
            bool b;
            return !value.get_bool().get(b);
        }
        case od::json_type::null: {
            bool is_null = false;
            return !value.is_null().get(is_null) && is_null;
        }
    }
    return false;
}

bool to_json(od::value value, json& out, int depth) {
    if (depth > max_depth) return false;
    od::json_type type;
    if (value.type().get(type)) return false;
    switch (type) {
        case od::json_type::object: {
            od::object object;
            if (value.get_object().get(object)) return false;
            out = json::object();
            for (auto field : object) {
                std::string_view key;
                if (field.unescaped_key().get(key)) return false;
                std::string name(key);
                od::value member;
                if (field.value().get(member)) return false;
                json converted;
                if (!to_json(member, converted, depth + 1)) return false;
                out[std::move(name)] = std::move(converted);
            }
            return true;
        }
        case od::json_type::array: {
            od::array array;
            if (value.get_array().get(array)) return false;
            out = json::array();
            for (auto element : array) {
                od::value item;
                if (element.get(item)) return false;
                json converted;
                if (!to_json(item, converted, depth + 1)) return false;
                out.push_back(std::move(converted));
            }
            return true;
        }
        case od::json_type::string: {
            std::string_view text;
            if (value.get_string().get(text)) return false;
            out = std::string(text);
            return true;
        }
        case od::json_type::number: return number_to_json(value, out);
        case od::json_type::boolean: {
            bool b;
            if (value.get_bool().get(b)) return false;
            out = b;
            return true;
        }
        case od::json_type::null: {
            bool is_null = false;
            if (value.is_null().get(is_null) || !is_null) return false;
            out = nullptr;
            return true;
        }
    }
    return false;
}

bool capture(od::value value, int depth, LineParser& parser, std::string_view& raw) {
    const char* start = value.raw_json_token().data();
    if (!skip(value, depth)) return false;
    const char* end = parser.location();
    if (!start || end < start) return false;
    raw = trim_token(std::string_view(start, static_cast<std::size_t>(end - start)));
    return true;
}

bool take_null(od::value& value, bool& is_null) {
    is_null = false;
    od::json_type type;
    if (value.type().get(type)) return false;
    if (type != od::json_type::null) return true;
    bool checked = false;
    if (value.is_null().get(checked) || !checked) return false;
    is_null = true;
    return true;
}

bool optional_string(od::value value, std::optional<std::string_view>& out) {
    bool is_null;
    if (!take_null(value, is_null)) return false;
    if (is_null) {
        out.reset();
        return true;
    }
    std::string_view text;
    if (value.get_string().get(text)) return false;
    out = text;
    return true;
}

bool optional_bool(od::value value, bool& out) {
    bool is_null;
    if (!take_null(value, is_null)) return false;
    if (is_null) {
        out = false;
        return true;
    }
    return !value.get_bool().get(out);
}

bool LineParser::load(std::string_view text) {
    text_size_ = text.size();
    buffer_.resize(text.size() + simdjson::SIMDJSON_PADDING);
    if (!text.empty()) std::memcpy(buffer_.data(), text.data(), text.size());
    std::memset(buffer_.data() + text.size(), ' ', simdjson::SIMDJSON_PADDING);
    if (parser_.max_depth() != static_cast<std::size_t>(max_depth) + 8 || parser_.capacity() < text.size()) {
        std::size_t capacity = std::max(text.size(), parser_.capacity());
        if (parser_.allocate(std::max<std::size_t>(capacity, 4096), static_cast<std::size_t>(max_depth) + 8)) return false;
    }
    return !parser_.iterate(buffer_.data(), text.size(), buffer_.size()).get(document_);
}

bool LineParser::begin(std::string_view line, od::object& out) {
    if (!load(line)) return false;
    return !document_.get_object().get(out);
}

bool LineParser::begin_value(std::string_view text, od::value& out) {
    // Wrapped in an array so that a scalar can be read as a value too.
    std::string wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped += '[';
    wrapped += text;
    wrapped += ']';
    if (!load(wrapped)) return false;
    if (document_.get_array().get(array_)) return false;
    auto first = array_.begin();
    if (first.error()) return false;
    od::array_iterator it = first.value_unsafe();
    if (it == array_.end().value_unsafe()) return false;
    return !(*it).get(out);
}

const char* LineParser::location() {
    const char* at = nullptr;
    if (document_.current_location().get(at)) return buffer_.data() + text_size_;
    return at;
}

bool LineParser::at_end() { return document_.current_location().error() != simdjson::SUCCESS; }

void LineParser::release_if_large() {
    constexpr std::size_t kept = 4 << 20;
    if (buffer_.capacity() <= kept && parser_.capacity() <= kept) return;
    document_ = od::document();
    array_ = od::array();
    parser_ = od::parser();
    buffer_ = std::string();
    text_size_ = 0;
}

LineParser& LineParser::for_this_thread() {
    thread_local LineParser parser;
    return parser;
}

LineParser& LineParser::spare_for_this_thread() {
    thread_local LineParser parser;
    return parser;
}

}  // namespace kavo::sessions::record_json
