#include "background/selection.h"

#include <atomic>

#include "log/log.h"
#include "shell/desktop.h"
#include "state/app_state.h"
#include "state/languages.h"
#include "text/white_space.h"
#include "state/window_inbox.h"
#include "text/utf8.h"

namespace kavo::background {

namespace {

constexpr const char* kTarget = "kavo_lib::background::selection";

bool has_content(const std::optional<std::string>& text) {
    return text && !text::trim_white_space(*text).empty();
}

}  // namespace

void show_selection(shell::Desktop& desktop, state::AppState& state) {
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
        log::info(kTarget, "show selection: {} chars, {}", text::char_count(*chosen), source);
        state::deliver_incoming_text(state, desktop, *chosen);
        desktop.run_on_main([&desktop] { desktop.show_main_window(); });
        return;
    }
    log::info(kTarget, "show selection: nothing selected and nothing on the clipboard");
    const std::string language = state::interface_language(state::settings_snapshot(state).interface_language);
    desktop.notify("Kavo", std::string(state::native_texts(language).nothing_selected));
}

}  // namespace kavo::background
