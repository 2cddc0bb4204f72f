#include "gtk_shell/app.h"

int main(int argc, char** argv) { return kavo::shell::run(argc, argv); }
