#pragma once
// One app per user also where GApplication cannot keep it so: without a
// session bus (GApplication then quietly runs every launch as an app of its
// own), the lock and socket of single_instance do.
#include <optional>

namespace kavo::gtk_shell {

class GtkDesktop;

// With a session bus, nothing (GApplication hands a second launch over).
// Without one, takes the app's lock in the runtime folder, or asks the app
// that holds it to show its window. Answers the exit code when this launch
// ends here; none when it goes on as the app.
std::optional<int> keep_one_instance(GtkDesktop& desktop);

}  // namespace kavo::gtk_shell
