/*
 * Carries an update from the question to the replaced AppImage. prepare_check builds the request;
 * run_check sends it, reads the record and lets through only a release newer than the running
 * version. download_and_install streams the archive to a temporary file, checks its signature and
 * trusted comment, and only then extracts it to a second temporary file, which is renamed over the
 * old AppImage. Both temporary files remove themselves on an early return, so a failure before the
 * rename leaves the AppImage untouched.
 */
#include "updates/updater.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "net/local_endpoint.h"
#include "net/url_host.h"
#include "updates/minisign.h"
#include "updates/release_archive.h"
#include "updates/release_record.h"
#include "updates/trusted_comment.h"
#include "updates/update_http.h"
#include "updates/version.h"

namespace kavo::updates {

namespace {

// The doubled braces are literal text: prepare_check fills them with replace_all, not with fmt.
constexpr std::string_view ENDPOINT_PATH = "/api/v1/updates/{{target}}/{{arch}}/{{current_version}}";
// 1048576 bytes; the record is gathered in memory, so its size needs a bound.
constexpr std::uint64_t MAX_RECORD_BYTES = 1 << 20;

// Keeps the unreserved URL characters and writes each other byte as a percent sign and two
// upper-case hex digits. A running version "1.2.0+7" becomes "1.2.0%2B7", and a slash in a value
// becomes "%2F" instead of starting a new path segment.
std::string percent_encoded(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            out += c;
        } else {
            out += fmt::format("%{:02X}", b);
        }
    }
    return out;
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
    // The search goes on behind the inserted text, so a replacement that itself holds the
    // placeholder cannot keep the loop running.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

std::string errno_text(int code) { return std::strerror(code); }

// A file created beside the AppImage, removed unless kept.
class TempFile {
public:
    static Expected<TempFile, UpdateError> create(const std::filesystem::path& folder, const std::string& stem) {
        // mkstemp writes the name it chose over the six X's, so the buffer must be writable and
        // holds the file's real path afterwards.
        std::string pattern = (folder / (stem + "-XXXXXX")).string();
        int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            return unexpected(update_failed(
                fmt::format("cannot write in the AppImage's folder {}: {}", folder.string(), errno_text(errno))));
        }
        return TempFile(fd, pattern);
    }
    // The source must give up both the descriptor and the path, or its destructor would close and
    // delete the file its new owner still uses.
    TempFile(TempFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; other.path_.clear(); }
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile() {
        close();
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // May be called more than once: with fd_ at -1 the destructor does not close a descriptor
    // number that the system has since given to another file.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Once renamed away there is nothing left to remove.
    void forget() { path_.clear(); }

private:
    TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::filesystem::path path_;
};

// write may take only part of the bytes, so the rest is offered again, and an interruption by a
// signal is no failure. When this answers false, errno still holds the cause for the caller's
// message.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Flushes the folder's entry, so that the rename also outlasts a power cut. Failure is ignored
// because the new AppImage is already in place by then.
void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::optional<std::string> update_address_problem(const UpdaterConfig& config) {
    const std::string endpoint = config.base_url + std::string(ENDPOINT_PATH);
    auto parts = net::url_parts(endpoint);
    if (!parts) return fmt::format("the update address is not a URL: {}", parts.error());
    if (parts->scheme != "https") {
        return fmt::format("the update address does not use https: {}", loggable_url(config.base_url));
    }
    return std::nullopt;
}

std::optional<std::string> self_install_problem(const UpdaterConfig& config) {
    if (!config.app_image) return "the app does not run from an AppImage, so it cannot replace itself";
    std::error_code resolved_error;
    // Follows links, so that the tests below look at the real file and its folder, where the
    // rename will happen. A path that cannot be resolved is used as configured.
    std::filesystem::path app_image = std::filesystem::canonical(*config.app_image, resolved_error);
    if (resolved_error) app_image = *config.app_image;
    struct stat found {};
    if (::stat(app_image.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) {
        return fmt::format("the running AppImage {} is not a file", app_image.string());
    }
    // A bare file name has an empty parent, which means the current folder.
    const std::filesystem::path folder = app_image.parent_path().empty() ? "." : app_image.parent_path();
    // Creating and renaming files needs write and search permission on the folder; the AppImage
    // itself need not be writable.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return fmt::format("cannot write in the AppImage's folder {}: {}", folder.string(), errno_text(errno));
    }
    if (auto key = parse_public_key(config.public_key); !key) {
        return fmt::format("this build has no usable key to verify releases with: {}", key.error());
    }
    return std::nullopt;
}

Expected<CheckRequest, UpdateError> prepare_check(const UpdaterConfig& config, const std::string& language) {
    std::string endpoint = config.base_url + std::string(ENDPOINT_PATH);
    if (auto problem = update_address_problem(config)) return unexpected(update_failed(std::move(*problem)));
    // http_get would refuse such a value too, but here the check fails before a client is made.
    if (refused_header_value(language)) {
        return unexpected(update_failed("the Accept-Language value holds a control character"));
    }
    CheckRequest request;
    request.bypass_proxy = net::is_local_endpoint(endpoint);
    // Encoding turns braces into "%7B" and "%7D", so a value filled in here cannot form one of the
    // placeholders that are replaced after it.
    replace_all(endpoint, "{{target}}", percent_encoded(config.target));
    replace_all(endpoint, "{{arch}}", percent_encoded(config.arch));
    replace_all(endpoint, "{{current_version}}", percent_encoded(config.current_version));
    request.url = std::move(endpoint);
    request.language = language;
    return request;
}

Expected<std::optional<FoundUpdate>, UpdateError> run_check(const UpdaterConfig& config, const CheckRequest& request) {
    HttpOptions options;
    options.headers = {{"Accept-Language", request.language}, {"Accept", "application/json"}};
    options.connect_timeout = config.connect_timeout;
    options.total_timeout = config.check_timeout;
    options.bypass_proxy = request.bypass_proxy;
    options.max_body = MAX_RECORD_BYTES;
    std::string body;
    // No head check is passed, so the status is judged only once the body has been read. A body
    // over the limit therefore fails as too large, whatever its status.
    auto head = http_get(request.url, options, nullptr, [&body](std::string_view piece) -> std::optional<UpdateError> {
        body.append(piece);
        return std::nullopt;
    });
    if (!head) return unexpected(std::move(head).error());
    // 204 comes without a body, so it must be answered before the record is read.
    if (head->status == 204) return std::optional<FoundUpdate>{};
    if (head->status < 200 || head->status > 299) {
        return unexpected(update_failed(fmt::format("the update server answered {}", head->status)));
    }
    // The platform's key joins both parts with a dash: target "linux" and arch "x86_64" give
    // "linux-x86_64".
    auto record = read_release_record(body, config.target + "-" + config.arch);
    if (!record) return unexpected(std::move(record).error());
    auto offered = parse_semver(record->version);
    if (!offered) {
        return unexpected(update_failed(fmt::format("the release's version is not a semantic version: {}", record->version)));
    }
    auto running = parse_semver(config.current_version);
    if (!running) {
        return unexpected(update_failed(fmt::format("the running version is not a semantic version: {}", config.current_version)));
    }
    // An equal or older release counts as no update, so an answer from the server cannot cause a
    // downgrade. Build metadata does not count: 1.2.0+5 offered to a running 1.2.0 compares as
    // equal and gives none.
    if (compare(*offered, *running) <= 0) return std::optional<FoundUpdate>{};
    FoundUpdate found;
    found.version = std::move(record->version);
    found.notes = std::move(record->notes);
    found.url = std::move(record->url);
    found.signature = std::move(record->signature);
    found.raw = std::move(record->raw);
    // Kept with the release because download_and_install gets no CheckRequest and sends its own
    // request with the same language and proxy choice.
    found.language = request.language;
    found.bypass_proxy = request.bypass_proxy;
    return std::optional<FoundUpdate>(std::move(found));
}

Expected<Unit, UpdateError> download_and_install(const UpdaterConfig& config, const FoundUpdate& update,
                                                 const InstallProgress& progress) {
    // Tested again because the file or its folder may have changed since the check, and because a
    // release is also stored when this test failed there.
    if (auto problem = self_install_problem(config)) return unexpected(update_failed(std::move(*problem)));
    // Through links to the file itself, which is what gets replaced.
    std::error_code resolved_error;
    std::filesystem::path app_image = std::filesystem::canonical(*config.app_image, resolved_error);
    if (resolved_error) app_image = *config.app_image;
    const std::filesystem::path folder = app_image.parent_path().empty() ? "." : app_image.parent_path();
    const std::string name = app_image.filename().string();
    // The old file's mode is read now and given to the new AppImage further down.
    struct stat old {};
    if (::stat(app_image.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
        return unexpected(update_failed(fmt::format("the running AppImage {} is not a file", app_image.string())));
    }
    auto key = parse_public_key(config.public_key);
    if (!key) return unexpected(update_failed(key.error()));
    // This address comes from the release record, not from the configured endpoint, so its scheme
    // needs a test of its own.
    if (auto parts = net::url_parts(update.url); !parts || parts->scheme != "https") {
        return unexpected(update_failed(fmt::format("the download address must use https: {}", loggable_url(update.url))));
    }

    // The download goes to disk beside the AppImage, never into memory.
    auto download = TempFile::create(folder, "." + name + ".download");
    if (!download) return unexpected(std::move(download).error());
    HttpOptions options;
    options.headers = {{"Accept-Language", update.language}, {"Accept", "application/octet-stream"}};
    options.connect_timeout = config.connect_timeout;
    // No total limit is set: a slow download may take as long as it needs, provided that bytes
    // keep arriving.
    options.stall_timeout = config.stall_timeout;
    options.bypass_proxy = update.bypass_proxy;
    options.max_body = config.max_download_bytes;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
    // Runs before the first body byte, so an error page is not written to disk. The announced
    // length only allows an early refusal; when it is absent or too low, the count in http_get
    // still enforces the same limit.
    auto on_head = [&](const HttpHead& head) -> std::optional<UpdateError> {
        if (head.status < 200 || head.status > 299) {
            return update_error(UpdateError::Kind::download_status,
                                fmt::format("Download request failed with status: {}", head.status));
        }
        if (head.content_length && *head.content_length > config.max_download_bytes) {
            return update_failed(fmt::format("the download is larger than {} bytes", config.max_download_bytes));
        }
        total = head.content_length;
        return std::nullopt;
    };
    auto on_body = [&](std::string_view piece) -> std::optional<UpdateError> {
        if (!write_all(download->fd(), piece)) {
            return update_failed(fmt::format("could not write the download: {}", errno_text(errno)));
        }
        received += piece.size();
        if (progress.on_chunk) progress.on_chunk(received, total);
        return std::nullopt;
    };
    auto fetched = http_get(update.url, options, on_head, on_body);
    if (!fetched) return unexpected(std::move(fetched).error());
    // The later steps open the download by its path. TempFile keeps that path, so the file is
    // still removed when this function returns.
    download->close();
    if (progress.on_downloaded) progress.on_downloaded();

    auto signature = parse_signature(update.signature);
    if (!signature) return unexpected(std::move(signature).error());
    // Verification comes before extraction, so the archive is unpacked only once the configured
    // key has vouched for it.
    if (auto verified = verify_file(download->path(), *signature, *key); !verified) {
        return unexpected(std::move(verified).error());
    }
    // A valid signature shows who signed the bytes, not which release they are: an older archive
    // signed with the same key would pass as well. For version 1.4.0 and an address ending in
    // "/app.tar.gz?x=1", the comment must hold "version:1.4.0" and "file:app.tar.gz".
    if (auto named = check_trusted_comment(signature->trusted_comment, update.version, download_file_name(update.url));
        !named) {
        return unexpected(std::move(named).error());
    }

    // Must lie in the AppImage's own folder, because rename does not work across file systems. For
    // "App.AppImage" the name is ".App.AppImage.new-" and six characters picked by mkstemp.
    auto staged = TempFile::create(folder, "." + name + ".new");
    if (!staged) return unexpected(std::move(staged).error());
    auto extracted = extract_app_image(download->path(), staged->path(), config.max_app_image_bytes,
                                       2 * config.max_app_image_bytes);
    if (!extracted) return unexpected(std::move(extracted).error());
    // mkstemp gives the file to its owner alone and without execute permission, so the old mode is
    // carried over, with owner read and execute added: 0644 becomes 0744. The sync must precede
    // the rename, or a crash could leave the AppImage's name on data that never reached the disk.
    if (::fchmod(staged->fd(), (old.st_mode & 07777) | S_IRUSR | S_IXUSR) != 0 || ::fsync(staged->fd()) != 0) {
        return unexpected(update_failed(fmt::format("could not prepare the new AppImage: {}", errno_text(errno))));
    }
    staged->close();

    // One rename: the AppImage is either wholly the old one or wholly the new.
    std::function<int(const char*, const char*)> rename = config.rename;
    // An empty config.rename means the system call. A function supplied instead must set errno
    // when it fails, since the message below reads it.
    if (!rename) rename = [](const char* from, const char* to) { return ::rename(from, to); };
    if (rename(staged->path().c_str(), app_image.c_str()) != 0) {
        return unexpected(update_failed(fmt::format("could not put the new AppImage in place: {}", errno_text(errno))));
    }
    staged->forget();
    sync_folder(folder);
    return Unit{};
}

}  // namespace kavo::updates
