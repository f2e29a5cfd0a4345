// The window's settings file: a bounded read of a regular file at start, a
// safe replacement whenever a setting changes.
#include "app/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os/file_replace.h"

namespace {

// Makes folder and its parents, as far as they are missing.
bool MakeFolders(const std::string& folder) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Up to kSettingsBytes + 1 bytes of a regular file (one more than a good
// file holds, so that a longer one shows); false when it cannot be read.
// O_NONBLOCK: opening a FIFO must not wait for a writer.
bool ReadBounded(const std::string& path, std::string* text) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buffer[kSettingsBytes + 1];
  std::size_t have = 0;
  while (ok && have < sizeof buffer) {
    const ssize_t n = read(fd, buffer + have, sizeof buffer - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  close(fd);
  if (ok) text->assign(buffer, have);
  return ok;
}

}  // namespace

bool SettingsParse(std::string_view text, Settings* out) {
  Settings s;
  *out = s;
  if (text.size() > kSettingsBytes || text.find('\0') != std::string_view::npos) return false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = line.substr(0, equals), value = line.substr(equals + 1);
    bool* setting = name == "fit-automatically" ? &s.fitAutomatically
                    : name == "status-bar"      ? &s.statusBar
                                                : nullptr;
    if (setting == nullptr) continue;
    if (value != "0" && value != "1") return false;
    *setting = value == "1";
  }
  *out = s;
  return true;
}

std::string SettingsText(const Settings& s) {
  return std::string("fit-automatically=") + (s.fitAutomatically ? "1" : "0") +
         "\nstatus-bar=" + (s.statusBar ? "1" : "0") + "\n";
}

std::string SettingsFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config != nullptr && config[0] == '/')
    folder = config;
  else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    folder = std::string(home) + "/.config";
  else
    return {};
  return folder + "/tessary/settings";
}

Settings SettingsRead() {
  Settings s;
  std::string text;
  const std::string file = SettingsFile();
  if (!file.empty() && ReadBounded(file, &text)) SettingsParse(text, &s);
  return s;
}

int SettingsWrite(const Settings& s) {
  const std::string file = SettingsFile();
  if (file.empty()) return ENOENT;
  if (!MakeFolders(file.substr(0, file.rfind('/')))) return errno;
  const std::string text = SettingsText(s);
  FileReplacement replacement;
  const int prepared =
      replacement.Prepare(file.c_str(), [&text](int fd) { return WriteAll(fd, text.data(), text.size()); });
  return prepared != 0 ? prepared : replacement.Commit();
}
