// Fuzz entry for the bridge: whatever the page posts goes through the real
// reading step and the real dispatcher with every command of the program, over
// a fake desktop, temporary folders and a service address where nothing
// listens. The first byte picks the form of the rest:
//   even: the rest is a whole bridge message, as the page posts it;
//   odd:  the rest is "name\nargs": a command (any other name picks one of
//         the table's by its bytes) and its arguments as JSON text.
// Every call that carries an id must be answered exactly once, in time.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "service/service_client.h"
#include "app/all_commands.h"
#include "commands/bridge_call.h"
#include "state/app_state.h"
#include "support/fake_desktop.h"
#include "support/recording_reply.h"
#include "updates/pending.h"

namespace {

namespace fs = std::filesystem;

// Nothing listens on port 1: every call of the service fails at once.
constexpr const char* NO_SERVICE = "http://127.0.0.1:1";

struct World {
    fs::path root;
    kavo::commands::CommandTable table;
    kavo::StateRegistry states;
    kavo::test::FakeDesktop desktop;
    std::vector<std::string> names;

    World() {
        char pattern[] = "/tmp/kavo-bridge-fuzz-XXXXXX";
        root = ::mkdtemp(pattern);
        // Whatever a command reads or writes stays in the temporary folder.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                                 "XDG_RUNTIME_DIR", "CLAUDE_CONFIG_DIR", "CODEX_HOME"}) {
            fs::path dir = root / name;
            fs::create_directories(dir);
            ::setenv(name, dir.c_str(), 1);
        }
        ::unsetenv("APPIMAGE");
        kavo::app::register_all_commands(table);
        names = table.names();
        kavo::state::Settings settings;
        settings.native_language = "ko";
        states.manage(std::make_shared<kavo::state::AppState>(root / "config", root / "data", std::move(settings),
                                                       kavo::state::Ledger{}, kavo::service::ServiceClient{NO_SERVICE, "0.1.0", {}}));
        kavo::updates::UpdaterConfig updates;
        updates.base_url = NO_SERVICE;
        updates.current_version = "0.1.0";
        updates.arch = "x86_64";
        states.manage(std::make_shared<kavo::updates::Pending>(std::move(updates)));
    }
};

World& world() {
    static World* instance = new World();  // never destroyed: tasks may outlive a run
    return *instance;
}

class DiscardingChannel final : public kavo::commands::Channel {
public:
    void send(const kavo::ordered_json&) override {}
};

std::string command_message(const World& w, std::string_view rest) {
    const auto lf = rest.find('\n');
    std::string name(rest.substr(0, lf));
    const std::string_view args = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (!w.table.contains(name)) name = w.names[std::hash<std::string>{}(name) % w.names.size()];
    return fmt::format(R"({{"id":1,"cmd":{},"args":{}}})", kavo::to_json_text(kavo::ordered_json(name)),
                       kavo::to_json_text(kavo::ordered_json(std::string(args))));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    World& w = world();
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string message = (data[0] & 1) ? command_message(w, rest) : std::string(rest);

    std::vector<std::shared_ptr<kavo::test::RecordingReply>> replies;
    const bool answerable = kavo::commands::run_bridge_message(
        message, w.table, &w.desktop, w.states,
        [&replies](std::int64_t) {
            replies.push_back(std::make_shared<kavo::test::RecordingReply>());
            return replies.back();
        },
        [](std::int64_t) { return std::make_shared<DiscardingChannel>(); });
    if (answerable != (replies.size() == 1)) __builtin_trap();
    for (const auto& reply : replies) {
        if (!reply->wait(std::chrono::seconds(8))) __builtin_trap();  // never answered
        if (reply->answers != 1) __builtin_trap();
    }
    return 0;
}
