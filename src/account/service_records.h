#pragma once
// The records the hosted service answers about the account, its computers,
// announcements and sign-in, read strictly: unknown keys are skipped, while a
// missing required key, a key given twice or a value of the wrong type makes
// the whole answer unreadable.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "base/json.h"

namespace kavo::account {

struct AccountView {
    std::string id;
    std::string email;
    std::string nickname;
    bool has_password = false;
    bool banned = false;
    std::optional<std::string> banned_reason;
};

struct DeviceView {
    std::string id;
    std::string name;
    std::string platform;
    std::string signed_in_at;
    std::string last_seen_at;
    bool current = false;
};

struct Announcement {
    std::string id;
    std::string title;
    std::string body;
    std::string starts_at;
};

// The answer of a sign-in path: the bearer token for this computer.
struct SignedIn {
    std::string token;
};

// Each reader takes the whole answer body; the error is the reader's text.
Expected<AccountView, std::string> read_account_view(std::string_view body);
Expected<std::vector<DeviceView>, std::string> read_device_list(std::string_view body);
Expected<std::vector<Announcement>, std::string> read_announcement_list(std::string_view body);
Expected<SignedIn, std::string> read_signed_in(std::string_view body);

// What the interface receives, keys in a fixed order; `bannedReason` is
// always present, null when there is none.
ordered_json write_account_view(const AccountView& account);
ordered_json write_device_view(const DeviceView& device);
ordered_json write_announcement(const Announcement& announcement);

}  // namespace kavo::account
