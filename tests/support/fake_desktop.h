/*
 * Stands in for the desktop shell in tests. Calls from the core become counters, lists and flags
 * in public fields, and other public fields, set by the test beforehand, decide what the calls
 * answer. Tasks and callbacks run inside the call that brings them, unless the test asks for reads
 * to be held back. Events, notifications, shortcut registrations, tray languages, on-top changes
 * and opened addresses are appended under `mutex`, so a test that reads them while other threads
 * still work must lock it too.
 */
#pragma once
// A Desktop that records what the core asked of it.
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/desktop.h"

namespace kavo::test {

class FakeDesktop : public shell::Desktop {
public:
    struct Emitted {
        std::string event;
        ordered_json payload;
    };

    // The task has finished when either call returns, so no event loop is needed. `mutex` is not
    // held here, which lets the task call emit() or notify() without a deadlock.
    void run_on_main(std::function<void()> task) override { task(); }
    void run_on_main_and_wait(const std::function<void()>& task) override { task(); }
    void emit(const std::string& event, const ordered_json& payload) override {
        std::lock_guard lock(mutex);
        emitted.push_back({event, payload});
    }
    bool main_window_exists() const override { return window_exists; }
    // Counts the request but leaves `window_exists` alone; a test that wants a window afterwards
    // sets it itself.
    void show_main_window() override { ++windows_shown; }
    bool main_window_focused() override { return window_exists && window_focused; }
    // Clearing `window_exists` also turns the focus and fullscreen answers to false, whatever
    // their own flags say.
    void close_main_window() override {
        ++windows_closed;
        window_exists = false;
    }
    // The time limit is ignored: a held read stays in `waiting_reads` until the test calls it.
    // Otherwise `done` runs before the return, with an empty optional when no text was set.
    void read_selected_text(std::chrono::milliseconds, TextRead done) override {
        if (reads_answer_later) waiting_reads.push_back(std::move(done));
        else done(selected_text);
    }
    void notify(const std::string& title, const std::string& body) override {
        std::lock_guard lock(mutex);
        notifications.emplace_back(title, body);
    }
    void write_clipboard_text(std::string text, ClipboardWritten done) override {
        // A set error is reported before the text is stored, so the old clipboard content stays.
        if (clipboard_error) return done(unexpected(*clipboard_error));
        clipboard = std::move(text);
        done(Unit{});
    }
    // Shares `waiting_reads` with read_selected_text(), so the list keeps the order of calls
    // across both kinds.
    void read_clipboard_text(std::chrono::milliseconds, TextRead done) override {
        if (reads_answer_later) waiting_reads.push_back(std::move(done));
        else done(clipboard);
    }
    // The process goes on after this call; the code is just kept for the test to compare.
    void exit(int code) override { exit_code = code; }
    void register_shortcuts(const std::string& toggle_window, const std::string& show_selection) override {
        std::lock_guard lock(mutex);
        registrations.emplace_back(toggle_window, show_selection);
        shortcuts_active = true;
    }
    void unregister_shortcuts() override {
        ++unregistrations;
        shortcuts_active = false;
    }
    void rebuild_tray_menu(const std::string& interface_language) override {
        std::lock_guard lock(mutex);
        tray_languages.push_back(interface_language);
    }
    void set_main_window_always_on_top(bool on_top) override {
        std::lock_guard lock(mutex);
        // Without a window nothing is recorded, so an entry proves that a window existed at the
        // time.
        if (window_exists) always_on_top.push_back(on_top);
    }
    bool can_read_primary_selection() const override { return primary_readable; }
    Expected<Unit, std::string> open_uri(const std::string& url) override {
        std::lock_guard lock(mutex);
        if (open_error) return unexpected(*open_error);
        opened.push_back(url);
        return Unit{};
    }
    bool main_window_fullscreen() override { return window_exists && fullscreen; }
    Expected<Unit, std::string> restart() override {
        // Counted before the error is looked at, so a refused restart counts as an attempt.
        ++restarts;
        if (restart_error) return unexpected(*restart_error);
        return Unit{};
    }

    std::mutex mutex;
    bool window_exists = false;
    bool window_focused = false;
    int windows_closed = 0;
    std::optional<std::string> selected_text;
    std::vector<std::pair<std::string, std::string>> notifications;
    bool primary_readable = false;
    int windows_shown = 0;
    std::optional<std::string> clipboard;
    // Reads wait in `waiting_reads` for the test to answer them.
    bool reads_answer_later = false;
    std::vector<TextRead> waiting_reads;
    std::optional<std::string> clipboard_error;
    std::optional<int> exit_code;
    std::vector<Emitted> emitted;
    std::vector<std::pair<std::string, std::string>> registrations;
    int unregistrations = 0;
    bool shortcuts_active = false;
    std::vector<std::string> tray_languages;
    std::vector<bool> always_on_top;
    std::atomic<int> restarts{0};
    std::optional<std::string> restart_error;
    std::vector<std::string> opened;
    std::optional<std::string> open_error;
    bool fullscreen = false;
};

}  // namespace kavo::test
