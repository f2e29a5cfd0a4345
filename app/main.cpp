#include "app/app.h"
#include "app/window_args.h"

int main(int argc, char** argv) {
  if (const int status = ParseWindowArgs(argc, argv, StartupFile); status >= 0) return status;
  return TessaryMain();
}
