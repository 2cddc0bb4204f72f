#pragma once
// The app's memory policy in one place: what the whole process is set to at
// start-up, and when the tray gives memory back. Each knob, why, and what it
// measured: src/README.md, "Memory".

namespace kavo::gtk_shell {

struct MemoryPolicy {
    // Whether the machine has a GPU render node; asked once, here.
    bool has_gpu = false;
};

// Sets what holds for the whole process: the drawing environment (inherited
// by the web engine's processes), no EGL vendor in this process without a
// GPU, and the allocator's thresholds. Call first, before GTK opens the
// display and WebKit starts, while no other thread runs.
MemoryPolicy set_process_memory_policy();

// With the window closed, the allocator's free pages go back this long after:
// by then the web view has let go of what the page held.
inline constexpr unsigned FREED_PAGES_AFTER_CLOSE_SECONDS = 2;
// The libraries' pages the window read go this long after it closed: a window
// brought back soon (the toggle shortcut) finds them still there.
inline constexpr unsigned LIBRARY_PAGES_AFTER_CLOSE_SECONDS = 60;
// Started hidden (as at login), both go this long after start-up, when its
// work is done.
inline constexpr unsigned HIDDEN_START_SETTLED_SECONDS = 10;

}  // namespace kavo::gtk_shell
