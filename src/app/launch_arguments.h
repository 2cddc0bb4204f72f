#pragma once
// The arguments the program answers by itself, before it opens a display or
// makes any folder: --help (or -h) and --version.
#include <optional>
#include <string>
#include <vector>

namespace kavo::app {

// The text to print and exit with 0 for, when the arguments (the program path
// first) ask for help or the version, wherever they stand; none otherwise.
// `service_url` is the service this build talks to.
std::optional<std::string> information_answer(const std::vector<std::string>& arguments, const std::string& version,
                                              const std::string& service_url);

}  // namespace kavo::app
