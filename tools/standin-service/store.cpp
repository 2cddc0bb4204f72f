/*
 * Creates and looks up the records the service keeps in memory, and supplies their random ids,
 * tokens and time texts. The Store methods take no lock themselves: callers hold the store's mutex
 * for the call and for as long as they use a returned pointer or reference.
 */
#include "store.h"

#include <chrono>
#include <ctime>

#include <fmt/format.h>
#include <openssl/rand.h>

namespace standin {

// Two digits a byte: 6 bytes give 12 characters, 32 give 64.
std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    RAND_bytes(buf.data(), static_cast<int>(buf.size()));
    std::string out;
    for (unsigned char b : buf) out += fmt::format("{:02x}", b);
    return out;
}

std::string now_text() {
    auto now = std::chrono::system_clock::now();
    auto secs = std::chrono::system_clock::to_time_t(now);
    // Keeps the part below a second: 61005 ms leaves 5, printed as "005".
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

// Exact, case-sensitive match. The pointer leads into the map and stays valid until that account
// is erased.
Account* Store::account_by_email(const std::string& email) {
    for (auto& [id, account] : accounts) {
        if (account.email == email) return &account;
    }
    return nullptr;
}

Device* Store::device_by_token(const std::string& token) {
    // An empty token must not match a device whose token is empty.
    if (token.empty()) return nullptr;
    for (auto& [id, device] : devices) {
        if (device.token == token) return &device;
    }
    return nullptr;
}

Device& Store::sign_in(const Account& account, const ojson& computer) {
    Device device;
    device.id = "dev-" + random_hex(6);
    device.account_id = account.id;
    device.token = random_hex(32);
    // A missing key or a value that is not a string gives the fallback.
    auto text = [&](const char* key, const char* fallback) {
        auto it = computer.find(key);
        return it != computer.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
    };
    device.name = text("deviceName", "Computer");
    device.platform = text("platform", "unknown");
    device.signed_in_at = now_text();
    device.last_seen_at = device.signed_in_at;
    auto id = device.id;
    return devices[id] = std::move(device);
}

// Does not look for an existing account with this e-mail; that is up to the caller.
Account& Store::create_account(const std::string& email, const std::string& nickname) {
    Account account;
    account.id = "acct-" + random_hex(6);
    account.email = email;
    account.nickname = nickname;
    auto id = account.id;
    return accounts[id] = std::move(account);
}

std::optional<Fault> Store::take_fault(const std::string& path) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        // An empty prefix compares equal with every path.
        if (path.compare(0, it->path_prefix.size(), it->path_prefix) != 0) continue;
        // Copied first, because erase destroys the queued entry. With times at 2, the first call
        // leaves 1 and the second removes it.
        Fault fault = it->fault;
        if (--it->times <= 0) faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

ojson account_view(const Account& account) {
    ojson view = ojson::object();
    view["id"] = account.id;
    view["email"] = account.email;
    view["nickname"] = account.nickname;
    // Tells only whether a password is set, never the password itself.
    view["hasPassword"] = account.password.has_value();
    view["banned"] = account.banned;
    view["bannedReason"] = account.banned_reason ? ojson(*account.banned_reason) : ojson(nullptr);
    return view;
}

}  // namespace standin
