#pragma once
#include <string_view>

namespace kavo::shell {
// The script that defines window.kavoBridge in the page; compiled in.
std::string_view bridge_script();
}  // namespace kavo::shell
