/*
 * Keeps the first argument as the startup file, then runs the shell; further arguments are
 * ignored.
 */
#include "app/app.h"

int main(int argc, char** argv) {
  if (argc > 1) StartupFile = argv[1];
  return TessaryMain();
}
