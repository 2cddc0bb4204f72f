#pragma once
// One app per user in every case: the lock and socket of single_instance,
// taken before GApplication registers on the session bus (where there is
// one), so that a launch with the bus and one without it find each other.
#include <optional>

namespace kavo::gtk_shell {

class GtkDesktop;

// Takes the app's lock, or asks the app that holds it to show its window.
// Answers the exit code when this launch ends here; none when it goes on as
// the app (also when no lock can be had at all, which it then says on
// standard error).
std::optional<int> keep_one_instance(GtkDesktop& desktop);

}  // namespace kavo::gtk_shell
