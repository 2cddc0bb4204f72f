#pragma once
// Takes the new AppImage out of a release: a gzip-compressed tar archive that
// holds it as the one top-level file whose name ends in ".AppImage".
#include <cstdint>
#include <filesystem>

#include "base/expected.h"
#include "updates/update_error.h"

namespace kavo::updates {

// Writes that file's bytes to `out` (created, or truncated). The whole
// archive is checked: an entry whose name is absolute or holds "..", a link,
// a device or pipe, no AppImage or more than one, an entry over `max_entry`
// bytes, more than `max_unpacked` bytes in all, or a damaged archive fails
// the whole step. Other files and folders are skipped.
Expected<Unit, UpdateError> extract_app_image(const std::filesystem::path& archive, const std::filesystem::path& out,
                                              std::uint64_t max_entry, std::uint64_t max_unpacked);

}  // namespace kavo::updates
