/*
 * Registers commands with predictable answers, so that a test can check how values, channel
 * messages, events and raw bytes cross the bridge. Delays work in two halves that share one map: a
 * command stores a delay under another command's name, and take_call_delay hands it out.
 */
#include "gtk_shell/test_commands.h"

#include <map>
#include <mutex>

#include <fmt/format.h>

#include "shell/desktop.h"

namespace kavo::gtk_shell {

namespace {

std::mutex delays_mutex;
std::map<std::string, unsigned> delays;  // command -> milliseconds

}  // namespace

std::optional<unsigned> take_call_delay(const std::string& command) {
    std::lock_guard lock(delays_mutex);
    auto it = delays.find(command);
    if (it == delays.end()) return std::nullopt;
    unsigned ms = it->second;
    // Erased as it is read: after a stored 250, the first take gets 250 and the next gets none.
    delays.erase(it);
    return ms;
}

void register_test_commands(commands::CommandTable& table) {
    // Holds back the next call of a command (from any page), so a test can
    // see the page before that call is answered.
    table.add("test_delay_call", commands::CommandTable::Mode::sync, [](commands::CommandCall& call) -> commands::CommandAnswer {
        auto command = call.text("command");
        const auto& ms = call.value("ms");
        // A negative number, a fraction or a string is refused here.
        if (!ms.is_number_unsigned()) return unexpected(commands::command_error("bad_ms"));
        std::lock_guard lock(delays_mutex);
        // A second delay for the same command replaces the first: 100, then 300, leaves 300.
        delays[command] = ms.get<unsigned>();
        return ordered_json(nullptr);
    });
    table.add("test_echo", commands::CommandTable::Mode::sync,
              [](commands::CommandCall& call) -> commands::CommandAnswer { return call.value("value"); });
    table.add("test_channel", commands::CommandTable::Mode::async, [](commands::CommandCall& call) -> commands::CommandAnswer {
        const auto& count = call.value("count");
        auto channel = call.channel("onMessage");
        if (!count.is_number_unsigned()) return unexpected(commands::command_error("bad_count"));
        // A count of 3 sends 0, 1 and 2 before the answer; 0 sends nothing.
        for (std::uint64_t i = 0; i < count.get<std::uint64_t>(); ++i) channel->send(i);
        return ordered_json("done");
    });
    table.add("test_emit", commands::CommandTable::Mode::sync, [](commands::CommandCall& call) -> commands::CommandAnswer {
        call.desktop().emit(call.text("event"), call.value("payload"));
        return ordered_json(nullptr);
    });
    table.add("test_bytes", commands::CommandTable::Mode::async, [](commands::CommandCall& call) -> commands::CommandAnswer {
        const commands::RawBody& body = call.bytes();
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
        // Relies on unsigned 64-bit wrap-around; an empty body leaves the start value.
        for (unsigned char c : body.bytes) hash = (hash ^ c) * 1099511628211ull;
        // Found in lower case because read_headers lowers the names.
        auto type = body.headers.find("x-content-type");
        ordered_json out;
        out["length"] = body.bytes.size();
        // Sent as 16 hex digits, since a script's number cannot hold every 64-bit value exactly.
        out["fnv1a"] = fmt::format("{:016x}", hash);
        out["contentType"] = type == body.headers.end() ? ordered_json(nullptr) : ordered_json(type->second);
        return out;
    });
}

}  // namespace kavo::gtk_shell
