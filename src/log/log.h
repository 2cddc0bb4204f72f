#pragma once
// The one logging facade: console and "kavo.log". Targets are module paths
// such as "kavo_lib::state".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace kavo::log {

enum class Level { debug, info, warn, error };

// Opens "kavo.log" in `log_dir` beside the console. Before this, records go
// to the console only.
void open_file(const std::filesystem::path& log_dir);
// The "kavo.log" that open_file began; none before, or when none could be
// opened.
std::optional<std::filesystem::path> file_path();
void write(Level level, std::string_view target, std::string_view message);
void flush();

// Whether a record of `level` for `target` is written at all.
bool enabled(Level level, std::string_view target);

// Control characters become visible escapes, so outside text cannot forge lines.
std::string escape_controls(std::string_view text);

template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    if (enabled(Level::debug, target)) write(Level::debug, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    if (enabled(Level::info, target)) write(Level::info, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    if (enabled(Level::warn, target)) write(Level::warn, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    if (enabled(Level::error, target)) write(Level::error, target, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace kavo::log
