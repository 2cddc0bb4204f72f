#pragma once
// The update that the last check found, behind a lock of its own, and the
// updater's settings that both update commands share.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/json.h"

namespace kavo::updates {

struct UpdaterConfig {
    std::string base_url;         // the hosted service's, without a trailing slash
    std::string current_version;  // the running app's semantic version
    std::string public_key;       // Base64 text of the minisign public key file
    std::string target = "linux";
    std::string arch;             // the processor's name, as uname reports it
    // The running AppImage ($APPIMAGE); none when the app runs from elsewhere.
    std::optional<std::filesystem::path> app_image;

    std::chrono::seconds check_timeout{30};
    std::chrono::seconds connect_timeout{30};
    // A download fails when no byte arrives for this long.
    std::chrono::seconds stall_timeout{30};
    std::uint64_t max_download_bytes = 512ull << 20;
    std::uint64_t max_app_image_bytes = 1ull << 30;

    // The one rename that puts the new AppImage in place; a seam for tests.
    std::function<int(const char*, const char*)> rename;

    // The settings of this build and process.
    static UpdaterConfig for_this_app();
};

// A release the check offered, with the request options the check used; the
// download reuses them.
struct FoundUpdate {
    std::string version;
    std::string notes;
    std::string url;
    std::string signature;
    ordered_json raw;  // the release record as the service sent it
    std::string language;  // "Accept-Language" of the check
    bool bypass_proxy = false;
};

class Pending {
public:
    explicit Pending(UpdaterConfig config) : config_(std::move(config)) {}

    const UpdaterConfig& config() const { return config_; }

    // Each holds the lock only for the change itself.
    void replace(std::optional<FoundUpdate> update);
    std::optional<FoundUpdate> take();
    // Puts a release back after a failed install, unless a check has stored
    // a newer one in the meantime.
    void put_back(FoundUpdate update);
    std::optional<FoundUpdate> peek() const;

    // True the first time only: the build's lack of an update address is
    // logged once, not at every check.
    bool first_unavailable_check() { return !unavailable_logged_.exchange(true); }

private:
    const UpdaterConfig config_;
    std::atomic<bool> unavailable_logged_{false};
    mutable std::mutex mutex_;
    std::optional<FoundUpdate> update_;
};

}  // namespace kavo::updates
