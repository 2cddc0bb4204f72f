#pragma once

namespace kavo::gtk_shell {

// Without a GPU this process draws nothing with GL: the page comes in shared
// memory and GTK is told not to use GL. WebKit still opens an EGL display
// here, only to ask which GPU device the page should be given, and for that
// Mesa loads its software renderer and LLVM (about 10 MiB of this process's
// memory, most of it LLVM's relocated tables). libglvnd reads the list of EGL
// vendors once, at the first EGL call: made here with no vendor listed, this
// process has none, so WebKit's question finds no display and no device, the
// answer software drawing gives anyway. The environment is then put back, so
// the web engine's processes, which draw with their own EGL display, still
// find Mesa. Call before anything else uses EGL, while no other thread reads
// the environment.
void leave_app_process_without_egl();

}  // namespace kavo::gtk_shell
