/*
 * Translates between the service's JSON and the account records, in both directions. Reading
 * parses the body into a document, then checks it field by field through small helpers that differ
 * in how they treat missing and null values. The first problem ends the read, and the caller gets
 * its text instead of a partly filled record. Writing builds ordered objects for the interface
 * from records already read, so it has no failure path.
 */
#include "account/service_records.h"

#include "base/json_errors.h"
#include "base/json_document.h"

namespace kavo::account {

namespace {

// Accepts only true and false. The number 1 or the text "true" is an error placed at the node, not
// converted.
JsonRead<bool> read_bool(const JsonNode& node) {
    if (node.kind != JsonNode::Kind::scalar || !node.scalar.is_boolean())
        return unexpected(json_error_at(node, invalid_type(node.shape(), "a boolean")));
    return node.scalar.get<bool>();
}

JsonRead<bool> required_bool(const JsonRecord& record, std::string_view key) {
    KAVO_READ(found, record.require(key));
    return read_bool(**found);
}

// Only a missing key reads as false. A null that is present goes on to read_bool and is refused,
// unlike in text_or_null.
JsonRead<bool> bool_or_false(const JsonRecord& record, std::string_view key) {
    KAVO_READ(found, record.find(key));
    if (!*found) return false;
    return read_bool(**found);
}

// Missing and null both read as none.
JsonRead<std::optional<std::string>> text_or_null(const JsonRecord& record, std::string_view key) {
    // The outer value is the lookup's result and the inner one the node, which is empty when the
    // key is missing; that must be tested before is_null is called on it.
    KAVO_READ(found, record.find(key));
    if (!*found || (*found)->is_null()) return std::optional<std::string>();
    KAVO_READ(text, read_string(**found));
    return std::optional<std::string>(std::move(*text));
}

// Fields are read in order and each must succeed before the next, so with several bad fields the
// error names the first. The view is filled only once all have been read.
JsonRead<AccountView> account_from(const JsonNode& node) {
    KAVO_READ(record, JsonRecord::open(node, "struct AccountView"));
    AccountView view;
    KAVO_READ(id, required_text(*record, "id"));
    KAVO_READ(email, required_text(*record, "email"));
    KAVO_READ(nickname, required_text(*record, "nickname"));
    // An answer without these two flags still reads, with both false; id, email and nickname have
    // no such default.
    KAVO_READ(has_password, bool_or_false(*record, "hasPassword"));
    KAVO_READ(banned, bool_or_false(*record, "banned"));
    KAVO_READ(reason, text_or_null(*record, "bannedReason"));
    view.id = std::move(*id);
    view.email = std::move(*email);
    view.nickname = std::move(*nickname);
    view.has_password = *has_password;
    view.banned = *banned;
    view.banned_reason = std::move(*reason);
    return view;
}

JsonRead<DeviceView> device_from(const JsonNode& node) {
    KAVO_READ(record, JsonRecord::open(node, "struct DeviceView"));
    KAVO_READ(id, required_text(*record, "id"));
    KAVO_READ(name, required_text(*record, "name"));
    KAVO_READ(platform, required_text(*record, "platform"));
    KAVO_READ(signed_in_at, required_text(*record, "signedInAt"));
    KAVO_READ(last_seen_at, required_text(*record, "lastSeenAt"));
    // Required, unlike the account's flags: without it no device could be told apart as the
    // current one, so the answer is refused.
    KAVO_READ(current, required_bool(*record, "current"));
    // Filled by position, so this order must match the members of DeviceView. The first five are
    // all texts, and a swapped pair would compile.
    return DeviceView{std::move(*id),           std::move(*name),         std::move(*platform),
                      std::move(*signed_in_at), std::move(*last_seen_at), *current};
}

JsonRead<Announcement> announcement_from(const JsonNode& node) {
    KAVO_READ(record, JsonRecord::open(node, "struct Announcement"));
    KAVO_READ(id, required_text(*record, "id"));
    KAVO_READ(title, required_text(*record, "title"));
    KAVO_READ(body, required_text(*record, "body"));
    KAVO_READ(starts_at, required_text(*record, "startsAt"));
    // Also filled by position; the four texts must keep the order of the struct's members.
    return Announcement{std::move(*id), std::move(*title), std::move(*body), std::move(*starts_at)};
}

// Reads only the token from the sign-in answer. The account is not taken from here.
JsonRead<SignedIn> signed_in_from(const JsonNode& node) {
    KAVO_READ(record, JsonRecord::open(node, "struct SignedIn"));
    KAVO_READ(token, required_text(*record, "token"));
    return SignedIn{std::move(*token)};
}

// A bare JSON array whose every item reads as T; one bad item spoils all.
template <class T>
JsonRead<std::vector<T>> list_from(const JsonNode& node, JsonRead<T> (*item_from)(const JsonNode&)) {
    // An object that wraps the list is refused, while an empty array gives an empty list.
    if (!node.is_array()) return unexpected(json_error_at(node, invalid_type(node.shape(), "a sequence")));
    std::vector<T> out;
    out.reserve(node.items.size());
    for (const auto& item : node.items) {
        // A failing item returns from the whole function, so the items already read are dropped
        // with `out`.
        KAVO_READ(value, item_from(item));
        out.push_back(std::move(*value));
    }
    return out;
}

#undef KAVO_READ

// Runs the two stages of a read: parsing the text, then building the record from the document.
// Both kinds of error are reduced to plain text here, so callers handle one error type and cannot
// tell malformed JSON from a wrong field except by its wording.
template <class T, class F>
Expected<T, std::string> read_body(std::string_view body, F&& from) {
    auto document = parse_json_document(body);
    if (!document) return unexpected(document.error().text());
    JsonRead<T> value = from(*document);
    if (!value) return unexpected(value.error().text());
    return std::move(*value);
}

}  // namespace

Expected<AccountView, std::string> read_account_view(std::string_view body) {
    return read_body<AccountView>(body, account_from);
}

Expected<std::vector<DeviceView>, std::string> read_device_list(std::string_view body) {
    // The lambda fixes the item reader, since read_body passes only the document to the function
    // it is given.
    return read_body<std::vector<DeviceView>>(body, [](const JsonNode& n) { return list_from(n, device_from); });
}

Expected<std::vector<Announcement>, std::string> read_announcement_list(std::string_view body) {
    return read_body<std::vector<Announcement>>(body,
                                                [](const JsonNode& n) { return list_from(n, announcement_from); });
}

Expected<SignedIn, std::string> read_signed_in(std::string_view body) {
    return read_body<SignedIn>(body, signed_in_from);
}

// Keys come out in the order they are set here, because ordered_json keeps insertion order where
// plain json sorts.
ordered_json write_account_view(const AccountView& account) {
    ordered_json out = ordered_json::object();
    out["id"] = account.id;
    out["email"] = account.email;
    out["nickname"] = account.nickname;
    out["hasPassword"] = account.has_password;
    out["banned"] = account.banned;
    // The key is always written, with null when there is no reason. Both branches name
    // ordered_json because the conditional needs one common type.
    out["bannedReason"] = account.banned_reason ? ordered_json(*account.banned_reason) : ordered_json(nullptr);
    return out;
}

ordered_json write_device_view(const DeviceView& device) {
    ordered_json out = ordered_json::object();
    out["id"] = device.id;
    out["name"] = device.name;
    out["platform"] = device.platform;
    out["signedInAt"] = device.signed_in_at;
    out["lastSeenAt"] = device.last_seen_at;
    out["current"] = device.current;
    return out;
}

// The time is passed on as the text the service sent; it is neither parsed nor checked on the way
// through.
ordered_json write_announcement(const Announcement& announcement) {
    ordered_json out = ordered_json::object();
    out["id"] = announcement.id;
    out["title"] = announcement.title;
    out["body"] = announcement.body;
    out["startsAt"] = announcement.starts_at;
    return out;
}

}  // namespace kavo::account
