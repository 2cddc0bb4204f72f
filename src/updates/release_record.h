#pragma once
// The hosted service's answer to the update check.
#include <string>
#include <string_view>

#include "base/expected.h"
#include "base/json.h"
#include "updates/update_error.h"

namespace kavo::updates {

struct ReleaseRecord {
    std::string version;
    std::string notes;      // "" when the record has none
    std::string url;        // of this platform's download
    std::string signature;  // Base64 text of its ".minisig" file
    bool mandatory = false;
    ordered_json raw;
};

// Reads the record; the download is the entry `platform_key` of "platforms"
// or, for a record without "platforms", its own "url" and "signature".
// Failures are plain ones ("update_failed").
Expected<ReleaseRecord, UpdateError> read_release_record(std::string_view text, const std::string& platform_key);

// True only for a JSON object whose "mandatory" is the boolean true.
bool release_is_mandatory(const ordered_json& raw);

}  // namespace kavo::updates
