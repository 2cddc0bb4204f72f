#pragma once

namespace kavo::gtk_shell {
// Runs the app until it quits; answers the exit code.
int run(int argc, char** argv);
}  // namespace kavo::gtk_shell
