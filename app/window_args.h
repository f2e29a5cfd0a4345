// The window program's command line: tessary [FILE], --help, --version.
#pragma once

#include <optional>
#include <string>

// The data file named on the command line, to be loaded once the window is
// shown; empty when none was given.
extern std::string StartupFile;

// Reads the command line into file. Gives nothing to go on and open the
// window, or the status to exit with: 0 after --help or --version (printed
// on standard output; 1 if that write fails), 2 after a wrong command line
// (the usage on standard error).
std::optional<int> ParseWindowArgs(int argc, char** argv, std::string& file);
