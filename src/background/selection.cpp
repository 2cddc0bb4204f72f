#include "background/selection.h"

#include <atomic>

#include "logging/log.h"
#include "shell/desktop.h"
#include "state/app_state.h"
#include "state/languages.h"
#include "state/unicode_text.h"
#include "state/window_inbox.h"

namespace kavo {

namespace {

constexpr const char* kTarget = "kavo_lib::background::selection";

std::size_t count_chars(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

bool has_content(const std::optional<std::string>& text) {
    return text && !trim_white_space(*text).empty();
}

}  // namespace

void show_selection(Desktop& desktop, AppState& state) {
    static std::atomic<bool> running{false};
    if (running.exchange(true)) return;
    struct Release {
        ~Release() { running.store(false); }
    } release;

    std::optional<std::string> selected;
    if (desktop.can_read_primary_selection()) {
        selected = desktop.read_selected_text();
        if (selected && selected->empty()) selected.reset();
    }

    std::optional<std::string> chosen;
    const char* source = nullptr;
    if (selected) {
        // A selection of only white space does not fall back to the clipboard.
        if (has_content(selected)) {
            chosen = std::move(selected);
            source = "copied from the selection";
        }
    } else {
        std::optional<std::string> clipboard;
        desktop.run_on_main_and_wait([&] { clipboard = desktop.read_clipboard_text(); });
        if (has_content(clipboard)) {
            chosen = std::move(clipboard);
            source = "from the clipboard";
        }
    }

    if (chosen) {
        log::info(kTarget, "show selection: {} chars, {}", count_chars(*chosen), source);
        deliver_incoming_text(state, desktop, *chosen);
        desktop.run_on_main([&desktop] { desktop.show_main_window(); });
        return;
    }
    log::info(kTarget, "show selection: nothing selected and nothing on the clipboard");
    const std::string language = interface_language(settings_snapshot(state).interface_language);
    desktop.notify("Kavo", std::string(native_texts(language).nothing_selected));
}

}  // namespace kavo
