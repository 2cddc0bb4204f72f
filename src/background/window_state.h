#pragma once
// The main window's size, position and state, kept in ".window-state.json"
// in the configuration folder so the window comes back where it was.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace kavo::background {

struct WindowState {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool fullscreen = false;
};

// The largest ".window-state.json" read; the program writes about 200 bytes.
inline constexpr std::uint64_t WINDOW_STATE_FILE_MAX_BYTES = 64 * 1024;

// Empty when the file is missing or is not a window state.
std::optional<WindowState> read_window_state(const std::filesystem::path& config_dir);
// Through a ".tmp" sibling and a rename; false when it could not be written.
bool write_window_state(const std::filesystem::path& config_dir, const WindowState& state);

}  // namespace kavo::background
