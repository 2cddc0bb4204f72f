#pragma once
// What a release's signed trusted comment must say: the version offered and
// the file downloaded, so that a signature made for one release cannot be
// offered for another. Releases are signed with
//   minisign -S -m <file> -t "version:<version> file:<file>"
// (fields separated by spaces or tabs, in any order, others allowed).
#include <string_view>

#include "base/expected.h"
#include "updates/update_error.h"

namespace kavo::updates {

// The last segment of a download address's path, without query or fragment.
std::string_view download_file_name(std::string_view url);

// A plain failure ("update_failed") unless the comment holds both
// "version:<version>" and "file:<file_name>".
Expected<Unit, UpdateError> check_trusted_comment(std::string_view comment, std::string_view version,
                                                  std::string_view file_name);

}  // namespace kavo::updates
