/*
 * Parses the arguments into StartupFile, then runs the shell unless parsing already gave an exit
 * status.
 */
#include "app/app.h"
#include "app/window_args.h"

int main(int argc, char** argv) {
  if (const auto status = ParseWindowArgs(argc, argv, StartupFile)) return *status;
  return TessaryMain();
}
