#pragma once
// Accounts and signed-in computers (with their tokens) kept in a file across
// runs (--state-file), so that a developer stays signed in. The file is
// replaced in one rename whenever they change.
#include <filesystem>
#include <string>

#include "context.h"

namespace standin {

// Reads the file into the store; a missing file is an empty service. False
// with `why` when the file cannot be read or is not one of ours.
bool load_saved_state(Store& store, const std::filesystem::path& file, std::string& why);

// Writes the store's accounts and computers when they differ from what was
// last written. Takes the store's lock itself.
void save_state_if_changed(Context& ctx);

}  // namespace standin
