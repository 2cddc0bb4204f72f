#include "gtk_shell/raw_bytes.h"

#include <deque>
#include <map>
#include <utility>

#include <glib.h>
#include <unistd.h>

namespace kavo::gtk_shell {

namespace {

// Bytes no request named are let go, the oldest first, past this many: a
// page that hands over bytes and never calls keeps no memory.
constexpr std::size_t KEPT_AT_MOST = 16;
// How long a request waits for its bytes.
constexpr guint WAIT_SECONDS = 10;

struct Waiting {
    std::function<void(std::shared_ptr<HandedBytes>)> use;
    guint timer = 0;
};

std::map<std::string, std::shared_ptr<HandedBytes>>& kept() {
    static auto* map = new std::map<std::string, std::shared_ptr<HandedBytes>>();
    return *map;
}

std::deque<std::string>& kept_order() {
    static auto* order = new std::deque<std::string>();
    return *order;
}

std::map<std::string, Waiting>& waiting() {
    static auto* map = new std::map<std::string, Waiting>();
    return *map;
}

}  // namespace

HandedBytes::~HandedBytes() {
    if (fd_ >= 0) ::close(fd_);
}

void keep_raw_bytes(const std::string& token, std::shared_ptr<HandedBytes> bytes) {
    if (auto found = waiting().find(token); found != waiting().end()) {
        Waiting wait = std::move(found->second);
        waiting().erase(found);
        g_source_remove(wait.timer);
        wait.use(std::move(bytes));
        return;
    }
    if (!kept().emplace(token, std::move(bytes)).second) return;
    kept_order().push_back(token);
    while (kept_order().size() > KEPT_AT_MOST) {
        kept().erase(kept_order().front());
        kept_order().pop_front();
    }
}

void take_raw_bytes(const std::string& token, std::function<void(std::shared_ptr<HandedBytes>)> use) {
    if (auto found = kept().find(token); found != kept().end()) {
        std::shared_ptr<HandedBytes> bytes = std::move(found->second);
        kept().erase(found);
        std::erase(kept_order(), token);
        use(std::move(bytes));
        return;
    }
    // A second request naming the same token gets nothing: each is used once.
    if (waiting().count(token)) {
        use(nullptr);
        return;
    }
    auto* name = new std::string(token);
    const guint timer = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, WAIT_SECONDS,
        [](gpointer data) -> gboolean {
            auto found = waiting().find(*static_cast<std::string*>(data));
            if (found != waiting().end()) {
                Waiting wait = std::move(found->second);
                waiting().erase(found);
                wait.use(nullptr);
            }
            return G_SOURCE_REMOVE;
        },
        name, [](gpointer data) { delete static_cast<std::string*>(data); });
    waiting()[token] = Waiting{std::move(use), timer};
}

}  // namespace kavo::gtk_shell
