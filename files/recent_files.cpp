// The recent-files list: in memory, in its file, and in the File menu.
#include "files/recent_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "data/shared.h"
#include "platform/os/file_replace.h"
#include "platform/core/menu.h"
#include "platform/core/resources.h"
#include "resources/resources.h"

namespace {

std::vector<std::string> Recent;  // newest first, at most kRecentFiles

// Makes folder and its parents, as far as they are missing.
bool MakeFolders(const std::string& folder) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::vector<std::string> ReadList(const std::string& file) {
  std::vector<std::string> list;
  std::ifstream in(file);
  std::string line;
  while (static_cast<int>(list.size()) < kRecentFiles && std::getline(in, line))
    if (!line.empty() && line[0] == '/') list.push_back(line);
  return list;
}

void PutFirst(std::vector<std::string>& list, const std::string& path) {
  std::erase(list, path);
  list.insert(list.begin(), path);
  if (static_cast<int>(list.size()) > kRecentFiles) list.resize(kRecentFiles);
}

}  // namespace

std::string RecentListFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    folder = std::string(home) + "/.config";
  } else {
    return {};
  }
  return folder + "/tessary/recent";
}

void RecentRead() {
  const std::string file = RecentListFile();
  Recent = file.empty() ? std::vector<std::string>{} : ReadList(file);
}

void RecentAdd(const char* path) {
  // A line is a path: one that holds a line end cannot be kept.
  if (path == nullptr || path[0] == '\0' || std::string(path).find('\n') != std::string::npos) return;
  const std::string file = RecentListFile();
  if (!file.empty()) {
    // What other runs added since stays, behind this path.
    std::vector<std::string> merged = ReadList(file);
    for (const std::string& p : Recent)
      if (std::find(merged.begin(), merged.end(), p) == merged.end()) merged.push_back(p);
    if (static_cast<int>(merged.size()) > kRecentFiles) merged.resize(kRecentFiles);
    Recent = merged;
  }
  PutFirst(Recent, path);
  if (file.empty() || !MakeFolders(file.substr(0, file.rfind('/')))) return;
  std::string text;
  for (const std::string& p : Recent) text += p + "\n";
  ReplaceFileContents(file.c_str(), [&text](int fd) { return WriteAll(fd, text.data(), text.size()); });
}

int RecentCount() { return static_cast<int>(Recent.size()); }

const char* RecentPath(int i) {
  return i >= 0 && i < RecentCount() ? Recent[static_cast<std::size_t>(i)].c_str() : nullptr;
}

void RecentShowInMenu() {
  std::vector<std::string> texts;
  std::vector<MenuItemTemplate> items;
  for (int i = 0; i < RecentCount(); ++i) texts.push_back("~" + std::to_string(i + 1) + " " + Recent[i]);
  for (int i = 0; i < RecentCount(); ++i)
    items.push_back({2, MIS_TEXT, 0, static_cast<USHORT>(IDM_RECENT_FIRST + i), texts[i].c_str()});
  WinSetSubmenuItems(FrameWindow, IDM_RECENT, items.data(), items.size());
}
