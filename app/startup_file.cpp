// The file named on the command line, set by main before TessaryMain runs;
// empty when none was named.
#include "app/app.h"

std::string StartupFile;
