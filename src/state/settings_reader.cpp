#include "state/settings_reader.h"

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "base/json_errors.h"

namespace kavo {

namespace {

using Error = std::string;
using Result = Expected<Unit, Error>;

// Builds the tree for parse_json_marking_repeats.
class RepeatMarkingBuilder {
public:
    using number_integer_t = ordered_json::number_integer_t;
    using number_unsigned_t = ordered_json::number_unsigned_t;
    using number_float_t = ordered_json::number_float_t;
    using string_t = ordered_json::string_t;
    using binary_t = ordered_json::binary_t;

    bool null() { return scalar(ordered_json(nullptr)); }
    bool boolean(bool v) { return scalar(ordered_json(v)); }
    bool number_integer(number_integer_t v) { return scalar(ordered_json(v)); }
    bool number_unsigned(number_unsigned_t v) { return scalar(ordered_json(v)); }
    bool number_float(number_float_t v, const string_t&) { return scalar(ordered_json(v)); }
    bool string(string_t& v) { return scalar(ordered_json(std::move(v))); }
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t) { return open(ordered_json::object()); }
    bool start_array(std::size_t) { return open(ordered_json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(string_t& k) {
        auto& top = stack_.back();
        top.key_repeated = top.container->contains(k);
        top.key = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    ordered_json take() { return std::move(root_); }

private:
    struct Frame {
        ordered_json* container;
        std::string key;
        bool key_repeated = false;
        bool discard_at_end = false;
    };

    // Places `value` where the parse stands; says whether its key is repeated.
    std::pair<ordered_json*, bool> place(ordered_json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return {&root_, false};
        }
        auto& top = stack_.back();
        if (top.container->is_array()) {
            top.container->push_back(std::move(value));
            return {&top.container->back(), false};
        }
        auto& slot = (*top.container)[top.key];
        slot = std::move(value);
        return {&slot, top.key_repeated};
    }
    bool scalar(ordered_json value) {
        auto [slot, repeated] = place(std::move(value));
        if (repeated) *slot = ordered_json(ordered_json::value_t::discarded);
        return true;
    }
    bool open(ordered_json value) {
        auto [slot, repeated] = place(std::move(value));
        stack_.push_back(Frame{slot, {}, false, repeated});
        return true;
    }
    bool close() {
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        if (frame.discard_at_end) *frame.container = ordered_json(ordered_json::value_t::discarded);
        return true;
    }

    ordered_json root_;
    std::vector<Frame> stack_;
};

std::string duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }

Result read_text(const ordered_json& v, std::string& out) {
    if (!v.is_string()) return unexpected(invalid_type(v, "a string"));
    out = v.get<std::string>();
    return Unit{};
}

Result read_flag(const ordered_json& v, bool& out) {
    if (!v.is_boolean()) return unexpected(invalid_type(v, "a boolean"));
    out = v.get<bool>();
    return Unit{};
}

Result read_optional_flag(const ordered_json& v, std::optional<bool>& out) {
    if (v.is_null()) {
        out.reset();
        return Unit{};
    }
    bool flag = false;
    if (auto r = read_flag(v, flag); !r) return r;
    out = flag;
    return Unit{};
}

Result read_optional_width(const ordered_json& v, std::optional<std::uint32_t>& out) {
    if (v.is_null()) {
        out.reset();
        return Unit{};
    }
    constexpr auto max = std::numeric_limits<std::uint32_t>::max();
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= max) {
        out = static_cast<std::uint32_t>(v.get<std::uint64_t>());
        return Unit{};
    }
    if (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() == 0) {
        out = 0;  // "-0"
        return Unit{};
    }
    if (v.is_number_integer()) return unexpected(fmt::format("invalid value: {}, expected u32", describe_json_value(v)));
    return unexpected(invalid_type(v, "u32"));
}

// Reads an object or array record by a list of fields: repeated keys fail,
// unknown keys are skipped, missing fields keep what `read` was given.
template <class Record>
struct Field {
    std::string_view name;
    std::function<Result(const ordered_json&, Record&)> read;
};

template <class Record>
Result read_record(const ordered_json& v, const std::vector<Field<Record>>& fields, std::string_view type_name,
                   Record& out) {
    if (v.is_object()) {
        for (const auto& field : fields) {
            auto it = v.find(field.name);
            if (it == v.end()) continue;
            if (it->is_discarded()) return unexpected(duplicate_field(field.name));
            if (auto r = field.read(*it, out); !r) return r;
        }
        return Unit{};
    }
    if (v.is_array()) {
        if (v.size() > fields.size())
            return unexpected(fmt::format("invalid length {}, expected {} with {} elements", v.size(), type_name,
                                          fields.size()));
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (auto r = fields[i].read(v[i], out); !r) return r;
        }
        return Unit{};
    }
    return unexpected(invalid_type(v, type_name));
}

const std::vector<Field<Shortcuts>>& shortcut_fields() {
    static const std::vector<Field<Shortcuts>> fields = {
        {"toggleWindow", [](const ordered_json& v, Shortcuts& s) { return read_text(v, s.toggle_window); }},
        {"showSelection", [](const ordered_json& v, Shortcuts& s) { return read_text(v, s.show_selection); }},
    };
    return fields;
}

const std::vector<Field<Settings>>& settings_fields() {
    using S = Settings;
    using J = ordered_json;
    static const std::vector<Field<Settings>> fields = {
        {"nativeLanguage", [](const J& v, S& s) { return read_text(v, s.native_language); }},
        {"aiLanguage", [](const J& v, S& s) { return read_text(v, s.ai_language); }},
        {"interfaceLanguage", [](const J& v, S& s) { return read_text(v, s.interface_language); }},
        {"provider", [](const J& v, S& s) { return read_text(v, s.provider); }},
        {"serviceUrl", [](const J& v, S& s) { return read_text(v, s.service_url); }},
        {"serviceModel", [](const J& v, S& s) { return read_text(v, s.service_model); }},
        {"model", [](const J& v, S& s) { return read_text(v, s.model); }},
        {"copiesTranslation", [](const J& v, S& s) { return read_flag(v, s.copies_translation); }},
        {"showsOriginals", [](const J& v, S& s) { return read_flag(v, s.shows_originals); }},
        {"staysOnTop", [](const J& v, S& s) { return read_flag(v, s.stays_on_top); }},
        {"showsSidebar", [](const J& v, S& s) { return read_optional_flag(v, s.shows_sidebar); }},
        {"sidebarWidth", [](const J& v, S& s) { return read_optional_width(v, s.sidebar_width); }},
        {"followsSessions", [](const J& v, S& s) { return read_flag(v, s.follows_sessions); }},
        {"opensAtLogin", [](const J& v, S& s) { return read_flag(v, s.opens_at_login); }},
        {"shortcuts",
         [](const J& v, S& s) {
             Shortcuts shortcuts;
             if (auto r = read_record(v, shortcut_fields(), "struct Shortcuts", shortcuts); !r) return r;
             s.shortcuts = std::move(shortcuts);
             return Result(Unit{});
         }},
        {"hasCompletedSetup", [](const J& v, S& s) { return read_flag(v, s.has_completed_setup); }},
    };
    return fields;
}

}  // namespace

std::optional<ordered_json> parse_json_marking_repeats(std::string_view text) {
    RepeatMarkingBuilder builder;
    bool ok = false;
    try {
        ok = ordered_json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) return std::nullopt;
    return builder.take();
}

Expected<Settings, std::string> decode_settings(const ordered_json& value) {
    Settings settings = default_settings();
    if (auto r = read_record(value, settings_fields(), "struct Settings", settings); !r) return unexpected(r.error());
    return settings;
}

Expected<Settings, std::string> parse_settings_text(std::string_view text) {
    auto value = parse_json_marking_repeats(text);
    if (!value) return unexpected(std::string("not a single JSON value"));
    if (!value->is_object() && !value->is_array()) return unexpected(invalid_type(*value, "struct Settings"));
    return decode_settings(*value);
}

Settings read_settings(const std::filesystem::path& config_dir) {
    std::ifstream in(config_dir / "settings.json", std::ios::binary);
    if (in) {
        std::ostringstream content;
        content << in.rdbuf();
        if (in.good() || in.eof()) {
            if (auto settings = parse_settings_text(content.str())) return sanitize_settings(std::move(*settings));
        }
    }
    return sanitize_settings(default_settings());
}

}  // namespace kavo
