#include "shell/gtk/app.h"

int main(int argc, char** argv) { return kavo::shell::run(argc, argv); }
