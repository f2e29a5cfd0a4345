// The window program's command line. Options come before or after the file
// name; "--" ends them, so a file whose name starts with "-" can be given.
#include "app/window_args.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string StartupFile;

namespace {

constexpr const char* kUsage =
    "usage: tessary [FILE]\n"
    "       tessary --help | --version\n"
    "Opens the plot window; it shows the built-in sine until a data file is loaded.\n"
    "  FILE        a data file: loads FILE as File > Open Data File would\n"
    "              once the window is shown\n"
    "  --help      this text\n"
    "  --version   the program's name and version\n"
    "  --          ends the options, so that FILE may start with -\n";

int Wrong(const std::string& problem) {
  std::fprintf(stderr, "tessary: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

// 0 when the text reached standard output, or 1 with the reason (a full
// disk, a closed pipe).
int Print(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "tessary: unable to write to standard output: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

std::optional<int> ParseWindowArgs(int argc, char** argv, std::string& file) {
  bool help = false, version = false, optionsEnded = false;
  bool haveFile = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (a == "--help" || a == "-h")) {
      help = true;
    } else if (!optionsEnded && a == "--version") {
      version = true;
    } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      return Wrong("unknown option " + a);
    } else if (a.empty()) {
      return Wrong("an empty file name");
    } else if (haveFile) {
      return Wrong("only one data file: " + a);
    } else {
      file = a;
      haveFile = true;
    }
  }
  if (help) return Print(kUsage);
  if (version) return Print("tessary " TESSARY_VERSION "\n");
  return std::nullopt;
}
