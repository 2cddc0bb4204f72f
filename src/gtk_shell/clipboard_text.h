#pragma once
// The clipboard and the PRIMARY selection on GTK, never waiting on another
// program: an owner that does not answer (a hung program holding the
// selection), or a clipboard manager that does not, holds neither the main
// loop nor anyone waiting on it. Main thread only.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <gtk/gtk.h>

namespace kavo::gtk_shell {

// Asks the owner of `selection` for its text. `done` runs once, from the main
// loop (or at once, when the app owns the selection itself), with the text,
// or with none when the owner holds none or has not answered within `limit`.
void request_selection_text(GdkAtom selection, std::chrono::milliseconds limit,
                            std::function<void(std::optional<std::string>)> done);

// Makes the app the clipboard's owner with `text`, and asks a clipboard
// manager, where one runs, to keep a copy for when the app has ended, without
// waiting for its answer. False when the clipboard could not be taken.
bool set_clipboard_text(std::string text);

}  // namespace kavo::gtk_shell
