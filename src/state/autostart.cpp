/*
 * Builds, writes and removes the desktop entry that starts the app at login. set_start_at_login
 * finds the entry's path, then either unlinks it or looks up the program and writes the text. The
 * program's path passes through two layers of escaping in order: exec_argument for the Exec line,
 * then entry_value for the file's string syntax.
 */
#include "state/autostart.h"

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

#include "build_config.h"
#include "shell/paths.h"
#include "base/replace_file.h"

namespace kavo::state {

namespace fs = std::filesystem;

namespace {

// One argument of an Exec line: quoted when it holds a reserved character,
// with ", `, $ and \ escaped inside the quotes; "%" doubled (field codes).
std::optional<std::string> exec_argument(const std::string& argument) {
    // An empty argument needs quotes to be there at all. For example, /opt/my app/50% becomes
    // "/opt/my app/50%%", quotes included.
    bool needs_quotes = argument.empty();
    std::string quoted;
    for (char c : argument) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return std::nullopt;
        if (std::string_view(" \t\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos) needs_quotes = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    if (!needs_quotes) return quoted;
    return "\"" + quoted + "\"";
}

// A desktop entry value escapes its own backslashes once more.
std::string entry_value(const std::string& text) {
    // Must run after exec_argument: a $ in the path is \$ there and \\$ in the file, and one
    // backslash in the path ends up as four.
    std::string out;
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::optional<fs::path> autostart_entry_path() {
    auto config = shell::paths::config_dir();
    if (!config) return std::nullopt;
    // config_dir is the app's own folder, so its parent is the base folder that holds autostart.
    return config->parent_path() / "autostart" / (std::string(build::app_id) + ".desktop");
}

std::optional<std::string> autostart_program() {
    // Inside an AppImage, /proc/self/exe points into a mount that is gone after the app ends, so
    // the image's own path comes first. A relative value is ignored.
    if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage == '/') return std::string(appimage);
    std::error_code ec;
    auto self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return std::nullopt;
    return self.string();
}

std::optional<std::string> autostart_entry_text(const std::string& program) {
    auto exec = exec_argument(program);
    if (!exec) return std::nullopt;
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += std::string("Name=") + build::product_name + "\n";
    text += std::string("Comment=") + build::description + "\n";
    // The option is added outside the quoted path, so it stays a separate argument.
    text += "Exec=" + entry_value(*exec) + " --hidden\n";
    // The icon the installed app's own entry names.
    text += std::string("Icon=") + build::app_id + "\n";
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

Expected<Unit, std::string> write_autostart_entry(const fs::path& entry, const std::string& program) {
    auto text = autostart_entry_text(program);
    if (!text) return unexpected(std::string("the program's path cannot be written on an Exec line"));
    std::error_code ec;
    fs::create_directories(entry.parent_path(), ec);
    if (ec) return unexpected(ec.message());
    return replace_file(entry, *text, 0644);
}

Expected<Unit, std::string> remove_autostart_entry(const fs::path& entry) {
    if (::unlink(entry.c_str()) != 0 && errno != ENOENT) return unexpected(system_error_text(errno));
    return Unit{};
}

Expected<Unit, std::string> set_start_at_login(bool enabled) {
    auto entry = autostart_entry_path();
    if (!entry) return unexpected(std::string("no configuration folder"));
    // Switching off comes before the program lookup, so it works even when that path is unknown.
    if (!enabled) return remove_autostart_entry(*entry);
    auto program = autostart_program();
    if (!program) return unexpected(std::string("the program's own path is unknown"));
    return write_autostart_entry(*entry, *program);
}

}  // namespace kavo::state
