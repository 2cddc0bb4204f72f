#pragma once
// Writing a file the program owns: through a sibling named "<name>.tmp" that
// then replaces the file in one rename.
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "base/expected.h"

namespace kavo {

// write_through_temp with the system's error text of the first step that fails.
Expected<Unit, std::string> replace_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

// The system's text for an errno value.
std::string system_error_text(int error_number);

}  // namespace kavo
