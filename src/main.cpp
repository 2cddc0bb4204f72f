/*
 * Hands the command line to the GTK shell and returns its result.
 */
#include "gtk_shell/app.h"

int main(int argc, char** argv) { return kavo::gtk_shell::run(argc, argv); }
