/*
 * Turns the store's accounts and devices into JSON text and back. Loading checks the outer shape
 * first, then fills the store entry by entry. Saving renders the store under its own lock,
 * compares the text with the last one written, and replaces the file only if they differ. Codes,
 * threads, pictures, announcements and faults are not kept.
 */
#include "saved_state.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

namespace standin {

namespace {

ojson optional_text(const std::optional<std::string>& value) { return value ? ojson(*value) : ojson(nullptr); }

// Null, a missing key's default and a value of another type all read as absent.
std::optional<std::string> read_optional(const ojson& value) {
    return value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt;
}

// The caller must hold the store's mutex. Both maps iterate in id order, so an unchanged store
// gives identical text, which the comparison in save_state_if_changed relies on.
std::string state_text(const Store& store) {
    ojson accounts = ojson::array();
    for (const auto& [id, a] : store.accounts) {
        accounts.push_back(ojson{{"id", a.id},
                                 {"email", a.email},
                                 {"nickname", a.nickname},
                                 {"password", optional_text(a.password)},
                                 {"banned", a.banned},
                                 {"bannedReason", optional_text(a.banned_reason)}});
    }
    ojson devices = ojson::array();
    for (const auto& [id, d] : store.devices) {
        devices.push_back(ojson{{"id", d.id},
                                {"accountId", d.account_id},
                                {"token", d.token},
                                {"name", d.name},
                                {"platform", d.platform},
                                {"signedInAt", d.signed_in_at},
                                {"lastSeenAt", d.last_seen_at}});
    }
    return ojson{{"accounts", accounts}, {"devices", devices}}.dump(2) + "\n";
}

// Through "<file>.tmp", created afresh, synced, then renamed over the file.
bool write_atomically(const std::filesystem::path& file, const std::string& text) {
    std::string temp = file.string() + ".tmp";
    ::unlink(temp.c_str());
    // O_EXCL refuses an existing name, which is why a leftover is unlinked first. Mode 0600 keeps
    // the passwords and tokens readable by the owner only.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    // write may take only part of the text or be interrupted by a signal, so the loop goes on from
    // what was accepted.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // The sync comes before the rename, so that the final name is not given to contents that have
    // not yet reached the disk.
    bool ok = done == text.size() && ::fsync(fd) == 0;
    // close stands on the left so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

// Takes no lock, so it must run before other threads use the store.
bool load_saved_state(Store& store, const std::filesystem::path& file, std::string& why) {
    std::error_code missing;
    // Only a definite "does not exist" counts as an empty service. If the check itself fails, the
    // open below decides.
    if (!std::filesystem::exists(file, missing) && !missing) return true;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = fmt::format("cannot read {}", file.string());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    ojson state = ojson::parse(text.str(), nullptr, false);
    // is_object comes first because value() throws on anything else. A missing list becomes null
    // and fails the array test.
    if (!state.is_object() || !state.value("accounts", ojson()).is_array() ||
        !state.value("devices", ojson()).is_array()) {
        why = fmt::format("{} is not a stand-in state file", file.string());
        return false;
    }
    // at() throws on a missing key and get() on a wrong type; both end in the catch below. Entries
    // read before the bad one stay in the store.
    try {
        for (const auto& a : state["accounts"]) {
            Account account;
            account.id = a.at("id").get<std::string>();
            account.email = a.at("email").get<std::string>();
            account.nickname = a.at("nickname").get<std::string>();
            // Password, ban flag and ban reason may be missing from an entry; the other fields are
            // required.
            account.password = read_optional(a.value("password", ojson()));
            account.banned = a.value("banned", false);
            account.banned_reason = read_optional(a.value("bannedReason", ojson()));
            store.accounts[account.id] = account;
        }
        for (const auto& d : state["devices"]) {
            Device device;
            device.id = d.at("id").get<std::string>();
            device.account_id = d.at("accountId").get<std::string>();
            device.token = d.at("token").get<std::string>();
            device.name = d.at("name").get<std::string>();
            device.platform = d.at("platform").get<std::string>();
            device.signed_in_at = d.at("signedInAt").get<std::string>();
            device.last_seen_at = d.at("lastSeenAt").get<std::string>();
            store.devices[device.id] = device;
        }
    } catch (const ojson::exception& error) {
        why = fmt::format("{} is not a stand-in state file: {}", file.string(), error.what());
        return false;
    }
    return true;
}

void save_state_if_changed(Context& ctx) {
    if (ctx.options.state_file.empty()) return;
    std::string text;
    {
        // Held only while the text is built, so routes do not wait for the disk.
        std::lock_guard lock(ctx.store.mutex);
        text = state_text(ctx.store);
    }
    // Lets one thread at a time compare, write the shared ".tmp" name and update saved_text.
    std::lock_guard lock(ctx.saved_mutex);
    if (text == ctx.saved_text) return;
    if (!write_atomically(ctx.options.state_file, text)) {
        log_line(fmt::format("could not save the state in {}: {}", ctx.options.state_file.string(), std::strerror(errno)));
        // saved_text keeps its old value here, so the next call tries the write again.
        return;
    }
    ctx.saved_text = std::move(text);
}

}  // namespace standin
