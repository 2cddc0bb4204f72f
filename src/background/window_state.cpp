/*
 * Converts the main window's state to and from a small JSON file. Reading treats the content as
 * unreliable: size and position must all be present and in range or the whole record is dropped,
 * while a bad flag merely takes its default. Writing builds the same layout and replaces the file
 * through write_through_temp, so the key strings in both functions must stay the same.
 */
#include "background/window_state.h"

#include "base/atomic_write.h"
#include "base/json.h"
#include "base/own_file.h"
#include "log/log.h"

namespace kavo::background {

namespace fs = std::filesystem;

namespace {
constexpr const char* FILE_NAME = ".window-state.json";
// Bounds sizes and positions, in either direction for the latter.
constexpr int LARGEST = 100000;

}  // namespace

std::optional<WindowState> read_window_state(const fs::path& config_dir) {
    auto text = read_own_file(config_dir / FILE_NAME, WINDOW_STATE_FILE_MAX_BYTES);
    if (!text) {
        // Left where it is: the next save replaces it.
        if (text.error().planted())
            log::warn("kavo_lib::shell", "reading .window-state.json: {}; using the default window", text.error().text());
        return std::nullopt;
    }
    // With exceptions switched off, broken JSON comes back as a discarded value, which is not an
    // object and so fails the next test.
    auto doc = ordered_json::parse(*text, nullptr, false);
    // The file holds one entry per window label; only "main" exists.
    if (!doc.is_object() || !doc.contains("main") || !doc["main"].is_object()) return std::nullopt;
    const auto& w = doc["main"];
    // The range is checked on the 64-bit value before it is narrowed to int. A number written as
    // 980.0 is not an integer here and counts as missing.
    auto integer = [&](const char* key, int lo, int hi) -> std::optional<int> {
        if (!w.contains(key) || !w[key].is_number_integer()) return std::nullopt;
        auto v = w[key].get<std::int64_t>();
        if (v < lo || v > hi) return std::nullopt;
        return static_cast<int>(v);
    };
    auto flag = [&](const char* key, bool fallback) {
        return w.contains(key) && w[key].is_boolean() ? w[key].get<bool>() : fallback;
    };
    auto width = integer("width", 1, LARGEST);
    auto height = integer("height", 1, LARGEST);
    // Positions may be negative: x = -1920 passes, whereas a width of 0 does not.
    auto x = integer("x", -LARGEST, LARGEST);
    auto y = integer("y", -LARGEST, LARGEST);
    if (!width || !height || !x || !y) return std::nullopt;
    WindowState state;
    state.width = *width;
    state.height = *height;
    state.x = *x;
    state.y = *y;
    state.maximized = flag("maximized", false);
    state.visible = flag("visible", true);
    state.decorations = flag("decorated", true);
    state.fullscreen = flag("fullscreen", false);
    return state;
}

// The member `decorations` is stored under the key "decorated", the name read_window_state looks
// for.
bool write_window_state(const fs::path& config_dir, const WindowState& state) {
    ordered_json w;
    w["width"] = state.width;
    w["height"] = state.height;
    w["x"] = state.x;
    w["y"] = state.y;
    w["maximized"] = state.maximized;
    w["visible"] = state.visible;
    w["decorated"] = state.decorations;
    w["fullscreen"] = state.fullscreen;
    ordered_json doc;
    doc["main"] = w;
    // Like the settings file: through a fresh temporary file, in a private folder.
    return !write_through_temp(config_dir / FILE_NAME, doc.dump(2), 0666);
}

}  // namespace kavo::background
