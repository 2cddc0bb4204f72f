/*
 * Lets one launch per user become the running app, using an exclusive flock on a file in a private
 * folder and a Unix stream socket beside it. claim_each walks the folders and calls claim on each,
 * which either wins the lock and starts a SocketListener or connects to the socket there and
 * trades "show\n" for "shown\n". The listener's thread serves its peers one at a time and runs
 * on_show before it answers. The lock comes first and goes last: the socket's name is only
 * replaced or removed while the lock is held.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

#include "base/atomic_write.h"

namespace kavo::shell::single_instance {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* LOCK_NAME = "instance.lock";
constexpr const char* SOCKET_NAME = "instance.socket";
constexpr std::string_view ASK = "show\n";
constexpr std::string_view SHOWN = "shown\n";
// How long a peer that has connected may take to say what it wants.
constexpr std::chrono::milliseconds PEER_WAIT{1000};
constexpr std::chrono::milliseconds RETRY{50};

// Owns one descriptor, with -1 for none. A move leaves the source at -1, so each descriptor is
// closed once, and the declared moves rule out copies.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Reads errno as it stands on entry, so call it straight after the failed call, before anything
// else can change errno.
std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::optional<sockaddr_un> address_of(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The terminating NUL has to fit as well: with Linux's 108-byte sun_path, a path of 107 bytes
    // passes and one of 108 is refused rather than cut short.
    if (text.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// The kernel records these credentials for the connection, so the peer cannot choose what is
// compared here. A failed lookup counts as another user.
bool peer_is(int fd, uid_t user) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == user;
}

// Reads one line of at most a few bytes, until `deadline`; none when the
// peer ends, says more, or is silent till then.
std::optional<std::string> read_line(int fd, Clock::time_point deadline) {
    std::string line;
    while (line.size() < 16) {
        // Worked out afresh each round, so a peer that sends a byte at a time cannot stretch the
        // wait. Less than a whole millisecond left counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd wanted{fd, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char piece[16];
        // Asks only for the room left up to 16 bytes: after 5 bytes, at most 11 more. The loop
        // condition keeps this at 1 or more, so a result of 0 means that the peer ended.
        const ssize_t got = ::recv(fd, piece, sizeof piece - line.size(), MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return std::nullopt;
        line.append(piece, static_cast<std::size_t>(got));
        // Only the last byte is tested, so "show\nx" arriving in one piece is not taken as a line,
        // and reading goes on.
        if (line.back() == '\n') return line;
    }
    return std::nullopt;
}

// Makes a single attempt and counts a partial send as failure, which suits messages of a few
// bytes. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the
// process.
bool send_all(int fd, std::string_view text) {
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(text.size());
}

// Keeps the lock, the socket and the wake pipe for as long as its thread runs. The destructor
// wakes the thread through the pipe, joins it and removes the socket's name; the fields then go in
// reverse order, so the lock is let go last. on_show must not destroy the listener, since the
// thread would then be joining itself.
class SocketListener final : public Listener {
public:
    SocketListener(Descriptor lock, Descriptor socket, fs::path socket_path, Descriptor wake_read,
                   Descriptor wake_write, std::function<void()> on_show, uid_t user)
        : lock_(std::move(lock)),
          socket_(std::move(socket)),
          socket_path_(std::move(socket_path)),
          wake_read_(std::move(wake_read)),
          wake_write_(std::move(wake_write)),
          on_show_(std::move(on_show)),
          user_(user),
          thread_([this] { listen(); }) {}

    ~SocketListener() override {
        // The byte's value is unused. It is never read out of the pipe, so the read end stays
        // readable and ends whichever poll the thread reaches next.
        const char stop = 0;
        (void)!::write(wake_write_.get(), &stop, 1);
        thread_.join();
        // Still holding the lock: no other launch has put its socket there.
        ::unlink(socket_path_.c_str());
    }

private:
    void listen() {
        for (;;) {
            pollfd wanted[2] = {{socket_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
            if (::poll(wanted, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Tested before accepting, so a stop wins over peers still waiting in the queue.
            if (wanted[1].revents) return;
            Descriptor peer(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (peer) {
                // Served on this same thread: a silent peer holds up the next one, and a stop, for
                // up to PEER_WAIT.
                serve(peer.get());
                continue;
            }
            // Out of descriptors (or memory) the call stays queued and the
            // socket readable: polling again at once would spin a core.
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED && stopped_within(RETRY)) return;
        }
    }

    // A pause that the wake pipe cuts short. The byte stays in the pipe, and a poll that fails
    // counts as not stopped, so the caller's loop simply goes round again.
    bool stopped_within(std::chrono::milliseconds wait) {
        pollfd stop{wake_read_.get(), POLLIN, 0};
        return ::poll(&stop, 1, static_cast<int>(wait.count())) > 0;
    }

    void serve(int peer) {
        if (!peer_is(peer, user_)) return;
        auto asked = read_line(peer, Clock::now() + PEER_WAIT);
        if (!asked || *asked != ASK) return;
        // Runs before the answer, so the other launch reads "shown" only after the callback has
        // returned. If it has given up by then, the failed send changes nothing here.
        on_show_();
        send_all(peer, SHOWN);
    }

    // Declared first so that it is destroyed last, after the socket and the thread.
    Descriptor lock_;
    Descriptor socket_;
    fs::path socket_path_;
    Descriptor wake_read_;
    Descriptor wake_write_;
    std::function<void()> on_show_;
    uid_t user_;
    // Declared last because the thread starts in the initialiser and uses the other fields at
    // once.
    std::thread thread_;
};

// Asks the app listening at `address` to show its window; true once it says
// it does.
bool ask_to_show(const sockaddr_un& address, uid_t user, Clock::time_point deadline) {
    Descriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!peer) return false;
    // With no socket there, or one nobody listens on, this fails at once; claim then tries the
    // lock again after RETRY. The deadline bounds only the wait for the answer.
    if (::connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    if (!peer_is(peer.get(), user) || !send_all(peer.get(), ASK)) return false;
    auto answer = read_line(peer.get(), deadline);
    return answer && *answer == SHOWN;
}

// Call only with the folder's lock held. bind refuses a name that already exists, so the unlink
// has to come before it, and without the lock that unlink could take away a running app's socket.
Expected<Descriptor, std::string> listen_at(const sockaddr_un& address) {
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) return unexpected(system_error("socket"));
    // A socket an ended app left behind; only the lock's holder removes it.
    ::unlink(address.sun_path);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return unexpected(system_error("bind"));
    if (::listen(socket.get(), 8) != 0) return unexpected(system_error("listen"));
    return socket;
}

// The folder is the user's own, and closed to others: the lock and the
// socket in it are then the user's apps' alone.
Expected<Unit, std::string> private_folder(const fs::path& dir) {
    if (auto failed = create_private_folders(dir)) return unexpected(dir.string() + ": " + failed.message());
    // lstat looks at the name itself, so a link to a folder fails the S_ISDIR test below.
    struct stat seen {};
    if (::lstat(dir.c_str(), &seen) != 0) return unexpected(system_error("lstat"));
    // Compared with the process's own user; claim's `user` parameter only names whose peers are
    // heard.
    if (!S_ISDIR(seen.st_mode) || seen.st_uid != ::geteuid())
        return unexpected(dir.string() + " is not a folder of this user's");
    // Narrows a folder that already existed with a wider mode: 0755 & 077 is 055, so it is set to
    // 0700.
    if ((seen.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return unexpected(system_error("chmod"));
    return Unit{};
}

}  // namespace

Expected<Claim, std::string> claim(const fs::path& dir, std::function<void()> on_show, std::chrono::milliseconds limit,
                                   uid_t user) {
    if (auto folder = private_folder(dir); !folder) return unexpected(std::move(folder.error()));
    const fs::path socket_path = dir / SOCKET_NAME;
    const auto address = address_of(socket_path);
    if (!address) return unexpected(socket_path.string() + " is too long a name for a socket");
    // The file is left in place afterwards, since the lock lies on the open file and not on the
    // name's existence. O_CLOEXEC matters because a started program that inherited the descriptor
    // would keep the lock after the app ends.
    Descriptor lock(::open((dir / LOCK_NAME).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) return unexpected(system_error("open the lock"));

    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Tried anew each round, so a launch that finds the holder ending can become the app
        // itself.
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            auto socket = listen_at(*address);
            if (!socket) return unexpected(std::move(socket.error()));
            int wake[2];
            if (::pipe2(wake, O_CLOEXEC) != 0) return unexpected(system_error("pipe"));
            Claim claimed{Claim::Kind::instance,
                          std::make_unique<SocketListener>(std::move(lock), std::move(*socket), socket_path,
                                                           Descriptor(wake[0]), Descriptor(wake[1]),
                                                           std::move(on_show), user)};
            return claimed;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return unexpected(system_error("lock"));
        // The app that holds the lock may not listen yet, or be ending.
        if (ask_to_show(*address, user, deadline)) return Claim{Claim::Kind::handed_over, nullptr};
        // Checked after the attempt, so even a limit of zero tries the lock once.
        if (Clock::now() >= deadline) return Claim{Claim::Kind::unanswered, nullptr};
        std::this_thread::sleep_for(RETRY);
    }
}

namespace {

// The locks of several folders, held together.
class Listeners final : public Listener {
public:
    void add(std::unique_ptr<Listener> listener) { held_.push_back(std::move(listener)); }
    bool empty() const { return held_.empty(); }

private:
    // Dropping the vector ends each listener, which joins its thread and releases its lock.
    std::vector<std::unique_ptr<Listener>> held_;
};

// Why `dir` is no runtime folder the guard may use: none when it is a folder
// (not a link) of `user`'s that no one else may write in.
std::optional<std::string> unusable_runtime(const fs::path& dir, uid_t user) {
    struct stat seen {};
    if (::lstat(dir.c_str(), &seen) != 0) return dir.string() + ": " + std::strerror(errno);
    if (S_ISLNK(seen.st_mode)) return dir.string() + " is a link";
    if (!S_ISDIR(seen.st_mode)) return dir.string() + " is not a folder";
    if (seen.st_uid != user) return dir.string() + " is another user's";
    // Only write access by others rules the folder out: 0755 passes, while 0775 & 022 leaves 020
    // and is refused.
    if ((seen.st_mode & (S_IWGRP | S_IWOTH)) != 0) return dir.string() + " is open to others' writes";
    return std::nullopt;
}

}  // namespace

Places guard_places(const char* runtime, const std::optional<fs::path>& own, std::string_view app_id, uid_t user) {
    Places places;
    // A null or empty value adds no folder and gives no reason; a relative one gives a reason.
    if (runtime && *runtime == '/') {
        if (auto unusable = unusable_runtime(runtime, user)) places.runtime_passed_over = std::move(*unusable);
        else places.folders.push_back(fs::path(runtime) / app_id);
    } else if (runtime && *runtime) {
        places.runtime_passed_over = std::string(runtime) + " is not an absolute path";
    }
    // Added even when the runtime folder is used, so launches with different runtime folders still
    // meet at one lock.
    if (own) places.folders.push_back(*own);
    return places;
}

Expected<Guard, std::string> claim_each(const std::vector<fs::path>& folders, std::function<void()> on_show,
                                        std::chrono::milliseconds limit, uid_t user) {
    auto held = std::make_unique<Listeners>();
    Guard guard{Claim{Claim::Kind::instance, nullptr}, {}};
    for (const fs::path& dir : folders) {
        // Each listener gets its own copy of on_show and its own thread, so with two folders the
        // callback may run on both at once. The limit also starts afresh for each folder.
        auto claimed = claim(dir, on_show, limit, user);
        if (!claimed) {
            guard.passed_over.push_back(std::move(claimed.error()));
            continue;
        }
        if (claimed->kind != Claim::Kind::instance) {
            // The locks taken so far go with `held`: the app that holds this
            // one is the app.
            guard.claim = std::move(*claimed);
            return guard;
        }
        held->add(std::move(claimed->listener));
    }
    if (held->empty()) {
        std::string reasons;
        // Joins the reasons with "; " between them, none before the first.
        for (const std::string& reason : guard.passed_over) reasons += (reasons.empty() ? "" : "; ") + reason;
        return unexpected(reasons.empty() ? std::string("no folder for the lock") : reasons);
    }
    guard.claim.listener = std::move(held);
    return guard;
}

}  // namespace kavo::shell::single_instance
