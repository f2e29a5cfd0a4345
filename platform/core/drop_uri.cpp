// The file URI rules of drops, in a file of their own: it needs no window,
// so a program or test that links only its string work never pulls the
// windowing code in with it.
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/drop.h"

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a URI's authority names this machine.
bool IsThisHost(const std::string& host) {
  if (host.empty() || strcasecmp(host.c_str(), "localhost") == 0) return true;
  char name[HOST_NAME_MAX + 1] = "";
  if (gethostname(name, sizeof name) != 0) return false;
  name[HOST_NAME_MAX] = '\0';
  return strcasecmp(host.c_str(), name) == 0;
}

}  // namespace

bool DrgFileUriPath(const std::string& uri, std::string& path) {
  path.clear();
  if (uri.size() < 5 || strncasecmp(uri.c_str(), "file:", 5) != 0) return false;
  std::string rest = uri.substr(5);
  if (rest.rfind("//", 0) == 0) {
    const std::size_t slash = rest.find('/', 2);
    if (slash == std::string::npos || !IsThisHost(rest.substr(2, slash - 2))) return false;
    rest.erase(0, slash);
  }
  if (rest.empty() || rest[0] != '/') return false;  // file:a.txt names no place
  std::string decoded;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '?' || c == '#' || IsControl(static_cast<unsigned char>(c))) return false;
    if (c != '%') {
      decoded += c;
      continue;
    }
    const int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
    if (low < 0) return false;
    const auto byte = static_cast<unsigned char>(high * 16 + low);
    if (IsControl(byte)) return false;
    decoded += static_cast<char>(byte);
    i += 2;
  }
  path = decoded;
  return true;
}

const char* DrgFirstLocalPath(const std::vector<DroppedItem>& items) {
  static std::string path;  // GUI thread only, until the next drop
  for (const DroppedItem& item : items) {
    if (item.localFile)
      path = item.text;
    else if (!DrgFileUriPath(item.text, path))
      continue;
    // Whole (no zero byte) and absolute, as the receiver needs it.
    if (!path.empty() && path[0] == '/' && std::memchr(path.data(), 0, path.size()) == nullptr)
      return path.c_str();
  }
  return nullptr;
}
