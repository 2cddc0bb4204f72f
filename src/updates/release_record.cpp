/*
 * Turns the JSON text of an update check into a ReleaseRecord. The general fields are read first,
 * then the download is looked up under "platforms" or, failing that, in the record itself. Both
 * places go through read_download, whose fields are optional, so one check at the end reports a
 * missing address or signature. Each failure becomes an update error with a readable message.
 */
#include "updates/release_record.h"

#include <fmt/format.h>

#include "base/json_fields.h"

namespace kavo::updates {

namespace {

struct Head {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;  // not used, but must be text
};

struct Download {
    std::optional<std::string> url;
    std::optional<std::string> signature;
};

UpdateError unreadable(const JsonReadError& error) {
    return update_failed(fmt::format("the release record cannot be read: {}", error.text()));
}

// The field table is static, so it is built once and shared by later calls.
JsonRead<Head> read_head(const JsonNode& node) {
    static const JsonFields<Head> fields = {
        text_field("version", &Head::version),
        text_field("notes", &Head::notes, FieldPresence::absent_or_null),
        text_field("pub_date", &Head::pub_date, FieldPresence::absent_or_null),
    };
    return read_fields(node, "struct Release", fields);
}

JsonRead<Download> read_download(const JsonNode& node) {
    static const JsonFields<Download> fields = {
        text_field("url", &Download::url, FieldPresence::absent_or_null),
        text_field("signature", &Download::signature, FieldPresence::absent_or_null),
    };
    return read_fields(node, "struct Download", fields);
}

// The entry of "platforms" for this platform; none when the record has no
// "platforms" (or null there).
Expected<std::optional<Download>, UpdateError> platform_download(const JsonRecord& record,
                                                                 const std::string& platform_key) {
    auto platforms = record.find("platforms");
    if (!platforms) return unexpected(unreadable(platforms.error()));
    // Only an absent or null "platforms" gives an empty result, which sends the caller to the flat
    // fields. A map that lacks this platform is an error below, so the flat fields never stand in
    // for it.
    if (!*platforms || (*platforms)->is_null()) return std::optional<Download>{};
    auto entries = JsonRecord::open(**platforms, "a map");
    if (!entries) return unexpected(update_failed("the release record's \"platforms\" is not an object"));
    auto entry = entries->find(platform_key);
    if (!entry) return unexpected(unreadable(entry.error()));
    if (!*entry) return unexpected(update_failed(fmt::format("the release has no download for {}", platform_key)));
    if (!(*entry)->is_object())
        return unexpected(update_failed(fmt::format("the release record's entry for {} is not an object", platform_key)));
    auto download = read_download(**entry);
    if (!download) return unexpected(unreadable(download.error()));
    return std::optional<Download>(std::move(*download));
}

}  // namespace

bool release_is_mandatory(const ordered_json& raw) {
    if (!raw.is_object()) return false;
    auto it = raw.find("mandatory");
    // The type is checked before get<bool>, so the text "true" or the number 1 counts as not
    // mandatory.
    return it != raw.end() && it->is_boolean() && it->get<bool>();
}

Expected<ReleaseRecord, UpdateError> read_release_record(std::string_view text, const std::string& platform_key) {
    auto document = parse_json_document(text);
    if (!document) return unexpected(update_failed("the release record is not JSON"));
    auto record = JsonRecord::open(*document, "a map");
    if (!record) return unexpected(update_failed("the release record is not a JSON object"));
    auto head = read_head(*document);
    if (!head) return unexpected(unreadable(head.error()));

    auto download = platform_download(*record, platform_key);
    if (!download) return unexpected(std::move(download).error());
    // Settled before the fallback fills `download`, so that the message names the place searched:
    // with the key "linux-x86_64" it ends in " for linux-x86_64", and for a flat record nothing is
    // added.
    std::string where = *download ? fmt::format(" for {}", platform_key) : "";
    if (!*download) {
        auto flat = read_download(*document);
        if (!flat) return unexpected(unreadable(flat.error()));
        *download = std::move(*flat);
    }
    // Pointers avoid copying the strings. "url" is tested first, so it is the one reported when
    // both are missing.
    for (auto [key, value] : {std::pair<const char*, const std::optional<std::string>*>{"url", &(*download)->url},
                              {"signature", &(*download)->signature}}) {
        if (!*value) return unexpected(update_failed(fmt::format("the release record has no \"{}\"{}", key, where)));
    }

    ReleaseRecord out;
    out.version = std::move(head->version);
    out.notes = head->notes.value_or("");
    // Both optionals may be dereferenced here only because the loop above has returned if either
    // was empty.
    out.url = std::move(*(*download)->url);
    out.signature = std::move(*(*download)->signature);
    // The whole document is kept, including fields that are not read here, and the mandatory flag
    // is derived from this copy.
    out.raw = document->to_ordered_json();
    out.mandatory = release_is_mandatory(out.raw);
    return out;
}

}  // namespace kavo::updates
