#include "updates/release_record.h"

#include <fmt/format.h>

namespace kavo::updates {

namespace {

// The text under `key`; none when absent or null, an error for another kind.
Expected<std::optional<std::string>, UpdateError> optional_text(const ordered_json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return unexpected(update_failed(fmt::format("the release record's \"{}\" is not text", key)));
    return std::optional<std::string>(it->get<std::string>());
}

Expected<std::string, UpdateError> required_text(const ordered_json& object, const char* key, std::string_view where) {
    auto value = optional_text(object, key);
    if (!value) return unexpected(std::move(value).error());
    if (!*value) return unexpected(update_failed(fmt::format("the release record has no \"{}\"{}", key, where)));
    return std::move(**value);
}

}  // namespace

bool release_is_mandatory(const ordered_json& raw) {
    if (!raw.is_object()) return false;
    auto it = raw.find("mandatory");
    return it != raw.end() && it->is_boolean() && it->get<bool>();
}

Expected<ReleaseRecord, UpdateError> read_release_record(std::string_view text, const std::string& platform_key) {
    ordered_json raw = ordered_json::parse(text, nullptr, false);
    if (raw.is_discarded()) return unexpected(update_failed("the release record is not JSON"));
    if (!raw.is_object()) return unexpected(update_failed("the release record is not a JSON object"));

    ReleaseRecord record;
    auto version = required_text(raw, "version", "");
    if (!version) return unexpected(std::move(version).error());
    record.version = std::move(*version);
    auto notes = optional_text(raw, "notes");
    if (!notes) return unexpected(std::move(notes).error());
    record.notes = notes->value_or("");
    if (auto pub_date = optional_text(raw, "pub_date"); !pub_date) return unexpected(std::move(pub_date).error());

    const ordered_json* source = &raw;
    std::string where;
    if (auto platforms = raw.find("platforms"); platforms != raw.end() && !platforms->is_null()) {
        if (!platforms->is_object()) return unexpected(update_failed("the release record's \"platforms\" is not an object"));
        auto entry = platforms->find(platform_key);
        if (entry == platforms->end()) {
            return unexpected(update_failed(fmt::format("the release has no download for {}", platform_key)));
        }
        if (!entry->is_object()) {
            return unexpected(update_failed(fmt::format("the release record's entry for {} is not an object", platform_key)));
        }
        source = &*entry;
        where = fmt::format(" for {}", platform_key);
    }
    auto url = required_text(*source, "url", where);
    if (!url) return unexpected(std::move(url).error());
    auto signature = required_text(*source, "signature", where);
    if (!signature) return unexpected(std::move(signature).error());
    record.url = std::move(*url);
    record.signature = std::move(*signature);
    record.mandatory = release_is_mandatory(raw);
    record.raw = std::move(raw);
    return record;
}

}  // namespace kavo::updates
