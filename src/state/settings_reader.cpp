/*
 * Turns JSON into a Settings record and reports faults as text. The decoders for a parsed value
 * and for raw text both end in decode_settings_node, which starts from the defaults and lets a
 * table of per-key readers overwrite them. Reading the file has three outcomes: a record, no file,
 * or a FileFault. read_settings turns the last two into defaults and settings_file_fault passes on
 * only the fault, so both judge the file by the same rules.
 */
#include "state/settings_reader.h"

#include <functional>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "base/json_errors.h"
#include "base/json_fields.h"
#include "base/own_file.h"
#include "log/log.h"

namespace kavo::state {

namespace {

using Error = std::string;
using Result = Expected<Unit, Error>;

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
    // Read into a local first, so a wrong type leaves the caller's value untouched.
    bool flag = false;
    if (auto r = read_flag(v, flag); !r) return r;
    out = flag;
    return Unit{};
}

// Takes null or an integer that fits 32 bits. 4294967296 or -5 is an invalid value, while 208.5 or
// a string is an invalid type. The sidebar's own range is left to sanitize_settings, so 5000
// decodes here without an error.
Result read_optional_width(const ordered_json& v, std::optional<std::uint32_t>& out) {
    if (v.is_null()) {
        out.reset();
        return Unit{};
    }
    constexpr auto max = std::numeric_limits<std::uint32_t>::max();
    // Compared at 64 bits before narrowing; casting first would turn 4294967296 into 0.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= max) {
        out = static_cast<std::uint32_t>(v.get<std::uint64_t>());
        return Unit{};
    }
    // A zero held as a signed integer is not "unsigned" to the JSON library, so the branch above
    // passes it by.
    if (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() == 0) {
        out = 0;  // "-0"
        return Unit{};
    }
    if (v.is_number_integer()) return unexpected(fmt::format("invalid value: {}, expected u32", describe_json_value(v)));
    return unexpected(invalid_type(v, "u32"));
}

// A scalar rule of the settings applied to a value of the file.
template <class V>
JsonField<Settings> setting(std::string_view key, V Settings::*member, Result (*read)(const ordered_json&, V&)) {
    // The lambda copies the member pointer and the reader, because the field lives on in a static
    // table after this call. The reader knows only the value, so the node is joined to its error
    // text here.
    return {key, FieldPresence::may_be_absent, [member, read](const JsonNode& node, Settings& s) -> JsonRead<Unit> {
                if (auto r = read(node.shape(), s.*member); !r) return unexpected(json_error_at(node, r.error()));
                return Unit{};
            }};
}

JsonRead<Shortcuts> read_shortcuts(const JsonNode& node) {
    auto text = [](std::string_view key, std::string Shortcuts::*member) {
        return text_field(key, member, FieldPresence::may_be_absent);
    };
    static const JsonFields<Shortcuts> fields = {
        text("toggleWindow", &Shortcuts::toggle_window),
        text("showSelection", &Shortcuts::show_selection),
    };
    // Starts from a fresh Shortcuts, so an object holding only "toggleWindow" gets the built-in
    // "showSelection".
    return read_fields(node, "struct Shortcuts", fields, Shortcuts{}, RecordForm::object_or_sequence);
}

// Missing keys keep the defaults; unknown keys are skipped.
const JsonFields<Settings>& settings_fields() {
    using S = Settings;
    // The order is part of the format, since an array is matched by position: its first item is
    // the native language, its sixteenth the setup flag. An entry inserted in the middle would
    // shift the later items of an array onto other members.
    static const JsonFields<Settings> fields = {
        setting("nativeLanguage", &S::native_language, &read_text),
        setting("aiLanguage", &S::ai_language, &read_text),
        setting("interfaceLanguage", &S::interface_language, &read_text),
        setting("provider", &S::provider, &read_text),
        setting("serviceUrl", &S::service_url, &read_text),
        setting("serviceModel", &S::service_model, &read_text),
        setting("model", &S::model, &read_text),
        setting("copiesTranslation", &S::copies_translation, &read_flag),
        setting("showsOriginals", &S::shows_originals, &read_flag),
        setting("staysOnTop", &S::stays_on_top, &read_flag),
        setting("showsSidebar", &S::shows_sidebar, &read_optional_flag),
        setting("sidebarWidth", &S::sidebar_width, &read_optional_width),
        setting("followsSessions", &S::follows_sessions, &read_flag),
        setting("opensAtLogin", &S::opens_at_login, &read_flag),
        value_field("shortcuts", &S::shortcuts, &read_shortcuts, FieldPresence::may_be_absent),
        setting("hasCompletedSetup", &S::has_completed_setup, &read_flag),
    };
    return fields;
}

Expected<Settings, std::string> decode_settings_node(const JsonNode& node) {
    // The defaults are built for each decode and not kept with the static table, so they follow
    // the system's current languages.
    auto settings = read_fields(node, "struct Settings", settings_fields(), default_settings(),
                                RecordForm::object_or_sequence);
    // The reader's texts carry no position.
    if (!settings) return unexpected(std::move(settings.error().message));
    return std::move(*settings);
}

}  // namespace

Expected<Settings, std::string> decode_settings(const ordered_json& value) {
    return decode_settings_node(JsonNode::from_json(value));
}

Expected<Settings, std::string> parse_settings_text(std::string_view text) {
    auto value = parse_json_document(text);
    if (!value) return unexpected(std::string("not a single JSON value"));
    return decode_settings_node(*value);
}

namespace {

// Why "settings.json" could not be read; `planted` when what is there is no
// file the program could have written.
struct FileFault {
    std::string text;
    bool planted = false;
};

// The record "settings.json" holds; none when there is no file.
Expected<std::optional<Settings>, FileFault> read_settings_file(const std::filesystem::path& config_dir) {
    auto content =
        read_own_file(config_dir / "settings.json", SETTINGS_FILE_MAX_BYTES, OwnFileLinks::to_own_regular_file);
    if (!content) {
        // A missing file is a success with an empty optional. Treated as a fault, it would make
        // settings_file_fault report a problem on a first start.
        if (content.error().fault == OwnFileFault::missing) return std::optional<Settings>();
        return unexpected(FileFault{content.error().text(), content.error().planted()});
    }
    auto settings = parse_settings_text(*content);
    // Leaves `planted` false, so read_settings falls back without logging when the file merely
    // fails to decode.
    if (!settings) return unexpected(FileFault{std::move(settings.error())});
    return std::optional<Settings>(std::move(*settings));
}

}  // namespace

Settings read_settings(const std::filesystem::path& config_dir) {
    auto read = read_settings_file(config_dir);
    // Two layers are tested: the Expected is empty on a fault, the optional inside it when there
    // is no file.
    if (read && *read) return sanitize_settings(std::move(**read));
    // Left where it is: the first save keeps it aside.
    if (!read && read.error().planted)
        log::warn("kavo_lib::state", "reading settings.json: {}; using the defaults", read.error().text);
    return sanitize_settings(default_settings());
}

// Reads the file afresh, so the answer describes what is there now and not what an earlier
// read_settings met.
std::optional<std::string> settings_file_fault(const std::filesystem::path& config_dir) {
    auto read = read_settings_file(config_dir);
    if (read) return std::nullopt;
    return std::move(read.error().text);
}

}  // namespace kavo::state
