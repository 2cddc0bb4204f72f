#pragma once
// Splitting a command at Unicode white space, for the command tests of the
// standing.
#include <string_view>
#include <vector>

namespace kavo::sessions {

// The words of `text` between runs of Unicode white space; no empty words.
std::vector<std::string_view> white_space_words(std::string_view text);

}  // namespace kavo::sessions
