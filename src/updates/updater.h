#pragma once
// The updater: asks the update endpoint for a newer release, downloads it
// beside the running AppImage, verifies its minisign signature, takes the new
// AppImage out of the archive and puts it in place with one rename.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/expected.h"
#include "updates/pending.h"
#include "updates/update_error.h"

namespace kavo::updates {

// The check's request, once the endpoint and headers have been accepted.
struct CheckRequest {
    std::string url;
    std::string language;
    bool bypass_proxy = false;
};

// Why this build cannot ask for updates at all: its update endpoint is not a
// URL, or not https. None when it can.
std::optional<std::string> update_address_problem(const UpdaterConfig& config);

// Why the running app cannot put a release in place of itself: it does not
// run from an AppImage, cannot write beside it, or has no key to verify a
// release with. None when it can.
std::optional<std::string> self_install_problem(const UpdaterConfig& config);

// Fills the endpoint "{base}/api/v1/updates/{{target}}/{{arch}}/{{current_version}}"
// and checks it: a URL, over https, and an "Accept-Language" value without
// control characters. Nothing is sent.
Expected<CheckRequest, UpdateError> prepare_check(const UpdaterConfig& config, const std::string& language);

// Sends the check. None: 204, or a release that is not newer than the
// running version.
Expected<std::optional<FoundUpdate>, UpdateError> run_check(const UpdaterConfig& config, const CheckRequest& request);

struct InstallProgress {
    // After each received piece: bytes so far and the announced length.
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> on_chunk;
    // Once, after the last piece, before the signature is checked.
    std::function<void()> on_downloaded;
};

// Downloads, verifies and puts the release in place of the running AppImage.
// On failure the running AppImage is as it was and no temporary file is left.
Expected<Unit, UpdateError> download_and_install(const UpdaterConfig& config, const FoundUpdate& update,
                                                 const InstallProgress& progress);

}  // namespace kavo::updates
