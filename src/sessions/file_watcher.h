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

    enum class Watch {
        watched,  // every change below `root` is reported
        awaited,  // `root` does not exist yet: watched from when it appears
        refused,  // the system will not watch it (or a file stands there)
    };
    // Watches `root` and the folders below it down to `depth` levels. A root
    // not there yet is awaited: the nearest folder above it that exists is
    // watched for it, and once it appears it is watched as if it had been
    // there from the start, the files already in it reported as made. Only
    // before `start`.
    Watch watch(const std::filesystem::path& root, int depth);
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
    // A root that does not exist yet, and the folder above it being watched.
    struct Awaited {
        Root root;
        int above = -1;  // watch descriptor
    };
    enum class Step { arrived, awaiting, refused };

    bool add_folder(const std::filesystem::path& folder, int depth, std::vector<std::filesystem::path>* found);
    void run();
    // Reads what the system queued into `undelivered_`, noting changes.
    // Holds `reading_`.
    void read_events();
    bool is_root(const std::filesystem::path& folder) const;
    // Watches the root once it exists, else the nearest folder above it.
    // Holds `reading_`.
    Step advance(Awaited& awaited, std::vector<std::filesystem::path>* found);
    // After a change above the awaited roots: watches those that appeared,
    // and answers the files they hold. Holds `reading_`.
    std::vector<std::filesystem::path> look_for_awaited();
    bool is_above(int wd) const;
    void deliver(const Event& event);

    int inotify_fd_;
    int wake_fd_;
    int kick_fd_;  // events read by take_changes wait for the watcher's thread
    Callback callback_;
    std::vector<Root> roots_;  // guarded by `reading_` once started
    std::vector<Awaited> awaited_;
    std::atomic<bool> complete_{true};
    std::thread thread_;

    // Reading the queue and noting what it held happen together under it.
    mutable std::mutex reading_;
    std::unordered_map<int, Watched> watched_;  // by watch descriptor
    std::vector<Event> undelivered_;
    Changes changes_;
};

}  // namespace kavo::sessions
