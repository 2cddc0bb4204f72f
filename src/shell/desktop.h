#pragma once
// What the core asks of the desktop: the application handle. The GTK shell
// implements it; tests use fakes. No GTK or WebKit type appears here.
#include <functional>
#include <optional>
#include <string>

#include "expected.h"
#include "json.h"

namespace kavo {

class Desktop {
public:
    virtual ~Desktop() = default;

    // Posts `task` to the main thread's loop, in order, and never waits for it.
    virtual void run_on_main(std::function<void()> task) = 0;

    // Pushes a named event to the window "main"; dropped when there is no window.
    virtual void emit(const std::string& event, const ordered_json& payload) = 0;

    // Whether the window "main" exists; any thread.
    virtual bool main_window_exists() const = 0;
    // Shows, un-minimises and focuses the window "main", building it when gone.
    // Main thread only.
    virtual void show_main_window() = 0;

    // Main thread only.
    virtual Expected<Unit, std::string> write_clipboard_text(const std::string& text) = 0;
    virtual std::optional<std::string> read_clipboard_text() = 0;

    // Ends the event loop; the process exits with `code`.
    virtual void exit(int code) = 0;
};

}  // namespace kavo
