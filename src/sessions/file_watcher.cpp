#include "sessions/file_watcher.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <unordered_set>
#include <utility>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log/log.h"

namespace kavo::sessions {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view LOG_TARGET = "kavo_lib::background::session_watch";

// What can make a record grow, and the folder's own end; removals, moves
// away and new times only change what a listing finds.
constexpr std::uint32_t FOLDER_MASK = IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                      IN_DELETE | IN_MOVED_FROM | IN_ATTRIB | IN_ONLYDIR;
constexpr std::uint32_t GROWTH_MASK = IN_CREATE | IN_MODIFY | IN_MOVED_TO;
// A folder above a root not there yet: what comes into it, and its own end.
// Added to a watch the folder may have already.
constexpr std::uint32_t ABOVE_MASK = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;
// Folders a root may lie below the nearest one that exists; a path deeper
// than this is not awaited.
constexpr int MOST_STEPS_DOWN = 64;

void signal_fd(int fd) {
    std::uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void clear_fd(int fd) {
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

bool is_folder(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether `path` is `folder` or lies below it, read on the texts alone.
bool is_within(const fs::path& path, const fs::path& folder) {
    const std::string& p = path.native();
    const std::string& f = folder.native();
    return p.compare(0, f.size(), f) == 0 && (p.size() == f.size() || p[f.size()] == '/');
}

bool is_there(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::unique_ptr<FileWatcher> FileWatcher::create(Callback callback) {
    int inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_fd < 0) return nullptr;
    int wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int kick_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd < 0 || kick_fd < 0) {
        ::close(inotify_fd);
        if (wake_fd >= 0) ::close(wake_fd);
        if (kick_fd >= 0) ::close(kick_fd);
        return nullptr;
    }
    return std::unique_ptr<FileWatcher>(new FileWatcher(inotify_fd, wake_fd, kick_fd, std::move(callback)));
}

FileWatcher::FileWatcher(int inotify_fd, int wake_fd, int kick_fd, Callback callback)
    : inotify_fd_(inotify_fd), wake_fd_(wake_fd), kick_fd_(kick_fd), callback_(std::move(callback)) {}

FileWatcher::~FileWatcher() {
    if (thread_.joinable()) {
        signal_fd(wake_fd_);
        if (thread_.get_id() == std::this_thread::get_id()) {
            // Dropped from its own callback: the thread ends by itself once
            // the callback returns, but must not touch this object again.
            log::error(LOG_TARGET, "sessions: the watcher was dropped from its own thread");
            thread_.detach();
            return;
        }
        thread_.join();
    }
    ::close(inotify_fd_);
    ::close(wake_fd_);
    ::close(kick_fd_);
}

FileWatcher::Watch FileWatcher::watch(const fs::path& root, int depth) {
    std::lock_guard lock(reading_);
    Awaited awaited{{root, depth}, -1};
    switch (advance(awaited, nullptr)) {
    case Step::arrived:
        return Watch::watched;
    case Step::awaiting:
        awaited_.push_back(std::move(awaited));
        return Watch::awaited;
    case Step::refused:
        break;
    }
    return Watch::refused;
}

FileWatcher::Step FileWatcher::advance(Awaited& awaited, std::vector<fs::path>* found) {
    const fs::path& root = awaited.root.path;
    for (int step = 0; step < MOST_STEPS_DOWN; ++step) {
        if (add_folder(root, awaited.root.depth, found)) {
            roots_.push_back(awaited.root);
            return Step::arrived;
        }
        // There, but no folder, or one the system will not watch.
        if (is_there(root)) return Step::refused;
        fs::path above = root.parent_path();
        while (!is_folder(above) && above.has_relative_path()) above = above.parent_path();
        const int wd = ::inotify_add_watch(inotify_fd_, above.c_str(), ABOVE_MASK);
        if (wd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) continue;  // gone meanwhile: look again
            log::warn(LOG_TARGET, "sessions: {} cannot be watched for {} to appear ({})",
                      log::escape_controls(above.string()), log::escape_controls(root.string()), std::strerror(errno));
            return Step::refused;
        }
        awaited.above = wd;
        // The next folder down may have come before the watch: look again.
        const fs::path rest = root.lexically_relative(above);
        if (rest.empty() || !is_folder(above / *rest.begin())) return Step::awaiting;
    }
    return Step::refused;
}

std::vector<fs::path> FileWatcher::look_for_awaited() {
    std::vector<fs::path> found;
    std::vector<int> above_before;
    for (const Awaited& awaited : awaited_) above_before.push_back(awaited.above);
    std::vector<Awaited> still;
    for (Awaited& awaited : awaited_) {
        switch (advance(awaited, &found)) {
        case Step::arrived:
            log::info(LOG_TARGET, "sessions: {} has appeared; its records are followed as they change",
                      log::escape_controls(awaited.root.path.string()));
            // Its folders are listed again, the other roots' kept.
            for (const auto& [wd, watched] : watched_)
                if (is_within(watched.path, awaited.root.path)) changes_.folders.insert(watched.path);
            break;
        case Step::awaiting:
            still.push_back(std::move(awaited));
            break;
        case Step::refused:
            // Looked over every pass instead, as a root never watched.
            log::warn(LOG_TARGET, "sessions: {} cannot be watched; its records are looked over every pass",
                      log::escape_controls(awaited.root.path.string()));
            break;
        }
    }
    awaited_ = std::move(still);
    // A folder above no awaited root any more is let go, unless it is also
    // watched for itself.
    for (int wd : above_before) {
        const bool used = std::any_of(awaited_.begin(), awaited_.end(), [wd](const Awaited& a) { return a.above == wd; });
        if (!used && !watched_.count(wd)) ::inotify_rm_watch(inotify_fd_, wd);
    }
    return found;
}

bool FileWatcher::is_above(int wd) const {
    return std::any_of(awaited_.begin(), awaited_.end(), [wd](const Awaited& a) { return a.above == wd; });
}

void FileWatcher::start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

bool FileWatcher::reports_all(const fs::path& root) const {
    if (!complete_.load()) return false;
    // An awaited root joins the roots on the watcher's thread.
    std::lock_guard lock(reading_);
    return is_root(root);
}

bool FileWatcher::add_folder(const fs::path& folder, int depth, std::vector<fs::path>* found) {
    int wd = ::inotify_add_watch(inotify_fd_, folder.c_str(), FOLDER_MASK);
    struct stat st {};
    if (wd >= 0 && ::stat(folder.c_str(), &st) != 0) {
        // Gone just after the watch was made: the watch goes with it.
        return false;
    }
    if (wd < 0) {
        // A folder gone meanwhile leaves nothing unwatched; out of watches
        // (or refused) it does.
        if (errno != ENOENT && errno != ENOTDIR && complete_.exchange(false))
            log::warn(LOG_TARGET, "sessions: {} cannot be watched ({}); the records are looked over every pass",
                      log::escape_controls(folder.string()), std::strerror(errno));
        return false;
    }
    watched_[wd] = Watched{folder, depth, st.st_dev, st.st_ino};

    // Files and folders may have appeared before the watch was in place.
    if (depth <= 0 && !found) return true;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return true;
    std::vector<fs::path> children;
    while (struct dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        children.push_back(folder / entry->d_name);
    }
    ::closedir(dir);
    for (const fs::path& child : children) {
        if (is_folder(child)) {
            if (depth > 0) add_folder(child, depth - 1, found);
        } else if (found) {
            found->push_back(child);
        }
    }
    return true;
}

FileWatcher::Changes FileWatcher::take_changes() {
    std::lock_guard lock(reading_);
    read_events();
    // What was read here is the thread's to deliver.
    if (!undelivered_.empty()) signal_fd(kick_fd_);
    return std::exchange(changes_, Changes{});
}

void FileWatcher::run() {
    pollfd fds[3] = {{inotify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {kick_fd_, POLLIN, 0}};
    for (;;) {
        int ready = ::poll(fds, 3, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            log::error(LOG_TARGET, "sessions: the watcher stopped: {}", std::strerror(errno));
            return;
        }
        if (fds[1].revents) return;
        if (fds[2].revents) clear_fd(kick_fd_);
        if (!fds[0].revents && !fds[2].revents) continue;
        std::vector<Event> events;
        {
            std::lock_guard lock(reading_);
            read_events();
            events.swap(undelivered_);
        }
        // Outside the lock: the callback takes the follower's, under which
        // take_changes is called.
        for (const Event& event : events) deliver(event);
    }
}

void FileWatcher::read_events() {
    alignas(struct inotify_event) char buffer[64 * 1024];
    Event event;
    std::unordered_set<std::string> seen;
    bool overflow = false;
    bool above_changed = false;
    auto report = [&](const fs::path& path) {
        if (seen.insert(path.native()).second) event.paths.push_back(path);
    };

    for (;;) {
        ssize_t n = ::read(inotify_fd_, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // EAGAIN: all read
        }
        if (n == 0) break;
        for (char* at = buffer; at < buffer + n;) {
            auto* raw = reinterpret_cast<struct inotify_event*>(at);
            at += sizeof(struct inotify_event) + raw->len;
            if (raw->mask & IN_Q_OVERFLOW) {
                overflow = true;
                continue;
            }
            if (!awaited_.empty() && is_above(raw->wd)) above_changed = true;
            auto watched = watched_.find(raw->wd);
            if (watched == watched_.end()) continue;
            // A root that goes (or moves) takes its watch with it: what
            // appears at its path again is not reported.
            if ((raw->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) && is_root(watched->second.path))
                complete_ = false;
            // A folder below the deepest watched level is never listed: its
            // coming and going changes no listing.
            // A watched folder's own new rights may open or close it to a listing.
            if ((raw->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) || ((raw->mask & IN_ATTRIB) && raw->len == 0) ||
                ((raw->mask & IN_ISDIR) && watched->second.depth > 0))
                changes_.folders_changed = true;
            if (raw->mask & IN_IGNORED) {
                watched_.erase(watched);
                continue;
            }
            if (raw->mask & IN_MOVE_SELF) {
                // Moved within the roots, it was watched again under its new
                // path (same watch) when its arrival was read, and stays so.
                // Otherwise its path no longer names it; whatever lies there
                // now is found by the next pass.
                struct stat st {};
                const Watched& moved = watched->second;
                if (!(::stat(moved.path.c_str(), &st) == 0 && st.st_dev == moved.device && st.st_ino == moved.inode))
                    ::inotify_rm_watch(inotify_fd_, raw->wd);
                continue;
            }
            if (raw->len == 0 || raw->name[0] == '\0') continue;
            fs::path path = watched->second.path / raw->name;
            if (raw->mask & IN_ISDIR) {
                if ((raw->mask & (IN_CREATE | IN_MOVED_TO)) && watched->second.depth > 0) {
                    std::vector<fs::path> found;
                    add_folder(path, watched->second.depth - 1, &found);
                    for (const fs::path& file : found) report(file);
                }
                continue;
            }
            // A file written, touched or gone changes only its own entry of a
            // listing; one that came, where its folder's listing puts it.
            if (raw->mask & (IN_CREATE | IN_MOVED_TO)) changes_.folders.insert(watched->second.path);
            else changes_.files.insert(path);
            if (raw->mask & GROWTH_MASK) report(path);
        }
    }

    // A root that appeared is watched from now on; what it holds already was
    // made after the watcher started.
    if (above_changed || (overflow && !awaited_.empty()))
        for (const fs::path& file : look_for_awaited()) report(file);

    if (overflow) {
        // Folders made meanwhile may have no watch yet; the follower looks
        // over every file instead of the paths that got through.
        for (const Root& root : roots_) add_folder(root.path, root.depth, nullptr);
        changes_.folders_changed = true;
        undelivered_.push_back(Event{Event::Kind::overflow, {}});
        return;
    }
    if (!event.paths.empty()) undelivered_.push_back(std::move(event));
}

bool FileWatcher::is_root(const fs::path& folder) const {
    for (const Root& root : roots_)
        if (root.path == folder) return true;
    return false;
}

void FileWatcher::deliver(const Event& event) {
    try {
        callback_(event);
    } catch (const std::exception& e) {
        log::error(LOG_TARGET, "sessions: a change could not be handled: {}", e.what());
    }
}

}  // namespace kavo::sessions
