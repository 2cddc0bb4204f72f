#pragma once
// What the core asks of the desktop: the application handle. The GTK shell
// implements it; tests use fakes. No GTK or WebKit type appears here.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "base/json.h"

namespace kavo::shell {

class Desktop {
public:
    virtual ~Desktop() = default;

    // Posts `task` to the main thread's loop, in order, and never waits for it.
    virtual void run_on_main(std::function<void()> task) = 0;
    // Runs `task` on the main thread and waits for it to end; on the main
    // thread itself it runs at once. Never call it holding a lock the main
    // thread may take.
    virtual void run_on_main_and_wait(const std::function<void()>& task) = 0;

    // Pushes a named event to the window "main"; dropped when there is no window.
    virtual void emit(const std::string& event, const ordered_json& payload) = 0;
    // The same with the payload already written as JSON text: sent as it is.
    // Fakes that record values read it back.
    virtual void emit_json_text(const std::string& event, std::string payload_json) {
        emit(event, ordered_json::parse(payload_json));
    }

    // Whether the window "main" exists; any thread.
    virtual bool main_window_exists() const = 0;
    // Shows, un-minimises and focuses the window "main", building it when gone.
    // Main thread only.
    virtual void show_main_window() = 0;

    // Whether the window "main" has the keyboard focus. Main thread only.
    virtual bool main_window_focused() = 0;
    // Closes the window "main" as the user would, its state kept; the app keeps
    // running, also where the window's own close quits it (no tray host).
    virtual void close_main_window() = 0;

    // Puts `text` on the clipboard, after whatever an earlier call put there,
    // and asks a clipboard manager (where one runs) to keep it for when the
    // app has ended; it waits neither for the manager nor for the main loop.
    // `done` runs once, on the main thread, with whether the clipboard was
    // taken. Any thread.
    using ClipboardWritten = std::function<void(Expected<Unit, std::string>)>;
    virtual void write_clipboard_text(std::string text, ClipboardWritten done) = 0;
    // The text selected in any app (the PRIMARY selection), and the
    // clipboard's. Nothing waits for the owner: `done` runs once, on the main
    // thread, with the text, or with none when the owner holds no text or has
    // not answered within `limit` (a hung program may hold the selection).
    // Any thread.
    using TextRead = std::function<void(std::optional<std::string>)>;
    virtual void read_selected_text(std::chrono::milliseconds limit, TextRead done) = 0;
    virtual void read_clipboard_text(std::chrono::milliseconds limit, TextRead done) = 0;

    // A system notification. Never waits: a notification service that is
    // slow, or never answers, holds no caller; one that cannot be shown is
    // logged. Any thread.
    virtual void notify(const std::string& title, const std::string& body) = 0;

    // Ends the event loop; the process exits with `code`.
    virtual void exit(int code) = 0;

    // Replaces the app's global shortcuts: unregisters every one the app holds,
    // then registers `toggle_window` (handler: toggle the window) and
    // `show_selection` (handler: selection capture), both acting on key release.
    // An empty or unparsable accelerator, or one the system refuses, is skipped
    // silently. Any thread; posted to the main thread, never waited for.
    virtual void register_shortcuts(const std::string& toggle_window, const std::string& show_selection) = 0;
    // Unregisters every global shortcut of the app; errors are dropped. Any
    // thread; posted to the main thread, never waited for.
    virtual void unregister_shortcuts() = 0;

    // Builds the tray menu anew with the texts of `interface_language` ("en",
    // "ja", "ko" or "zh-Hans") and sets it on the tray icon "main". No tray
    // icon, or a failure, leaves things as they were, silently. Any thread;
    // posted to the main thread, never waited for.
    virtual void rebuild_tray_menu(const std::string& interface_language) = 0;

    // Sets the always-on-top state of the window "main" when it exists;
    // nothing without a window, failures dropped. Any thread; posted to the
    // main thread, never waited for.
    virtual void set_main_window_always_on_top(bool on_top) = 0;

    // Starts the app again from its program file (the AppImage at $APPIMAGE
    // when it runs from one, which an update has just replaced) and ends this
    // process. Answers only when the new program could not be started (this
    // process then goes on); otherwise it may answer before the end, and
    // callers answer and stop. Any thread; carried out on the main thread.
    virtual Expected<Unit, std::string> restart() = 0;

    // Hands `url` to the desktop's default handler for its scheme; the
    // caller has judged the address. Waits for the launch, which may wait on
    // the session bus: any thread but the main one.
    virtual Expected<Unit, std::string> open_uri(const std::string& url) = 0;

    // Whether the window "main" is in full screen; false without a window.
    // Any thread.
    virtual bool main_window_fullscreen() = 0;

    // Whether the PRIMARY selection of other apps can be read (an X11
    // display): what stands in for the accessibility trust. Any thread.
    virtual bool can_read_primary_selection() const = 0;
};

}  // namespace kavo::shell
