#pragma once
// A small recursive watch manager on inotify: watches folders down to a
// depth, adds folders as they appear, and reports the paths that changed on
// a thread of its own. When the kernel's queue overflows, events were lost:
// the folders are walked again and an overflow is reported instead. It also
// notes which folders' files came, went or changed, for a scan kept between
// listings.
#include <atomic>
#include <sys/types.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kavo::sessions {

class FileWatcher {
public:
    struct Event {
        enum class Kind { changed, overflow };
        Kind kind = Kind::changed;
        // Files and folders that were created, written or moved in, in the
        // order the system reported them, each once; empty for an overflow.
        std::vector<std::filesystem::path> paths;
    };
    using Callback = std::function<void(const Event&)>;

    // None when the system gives no watcher (no inotify, too many instances).
    static std::unique_ptr<FileWatcher> create(Callback callback);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Watches `root` and the folders below it down to `depth` levels. False
    // when `root` itself cannot be watched (missing, no folder). Only before
    // `start`.
    bool watch(const std::filesystem::path& root, int depth);
    // Begins delivering events to the callback, on the watcher's own thread.
    void start();

    // Whether every change below `root` reaches the callback: the root is
    // watched, every folder below it got its watch, and none was lost but
    // to its removal. Any thread.
    bool reports_all(const std::filesystem::path& root) const;

    // What changed below the roots since the last call: the folders where
    // files were made or moved in (`folders`), the files that were written,
    // touched, removed or moved away (`files`), or `folders_changed` when
    // folders themselves came, went or moved or events were lost. Any
    // thread: what the system has queued by now is read first (and left for
    // the callback as ever), so a change made before the call is in it.
    struct Changes {
        bool folders_changed = false;
        std::set<std::filesystem::path> folders;
        std::set<std::filesystem::path> files;
    };
    Changes take_changes();

private:
    FileWatcher(int inotify_fd, int wake_fd, int kick_fd, Callback callback);
    struct Watched {
        std::filesystem::path path;
        int depth = 0;  // how many folder levels below it are still watched
        // The folder itself: a folder moved within the roots is watched
        // again under its new path with the same watch.
        dev_t device = 0;
        ino_t inode = 0;
    };
    struct Root {
        std::filesystem::path path;
        int depth = 0;
    };

    bool add_folder(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>* found);
    void run();
    // Reads what the system queued into `undelivered_`, noting changes.
    // Holds `reading_`.
    void read_events();
    bool is_root(const std::filesystem::path& folder) const;
    void deliver(const Event& event);

    int inotify_fd_;
    int wake_fd_;
    int kick_fd_;  // events read by take_changes wait for the watcher's thread
    Callback callback_;
    std::vector<Root> roots_;
    std::atomic<bool> complete_{true};
    std::thread thread_;

    // Reading the queue and noting what it held happen together under it.
    std::mutex reading_;
    std::unordered_map<int, Watched> watched_;  // by watch descriptor
    std::vector<Event> undelivered_;
    Changes changes_;
};

}  // namespace kavo::sessions
