// Drops on a window become a posted message naming the path by an atom, so
// the path's storage lives until the receiver reads it.
#include "platform/core/drop.h"

#include <strings.h>
#include <unistd.h>

#include <climits>
#include <unordered_map>

#include "platform/core/atoms.h"
#include "platform/core/backend.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"

namespace {

struct DropTarget {
  HWND notify;
  ULONG msg;
};

// GUI thread only.
std::unordered_map<HWND, DropTarget> Targets;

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

// A dropped path as the receiver can use it: whole (no zero byte) and
// absolute.
bool UsablePath(const std::string& path) {
  return !path.empty() && path[0] == '/' && path.find('\0') == std::string::npos;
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

BOOL DrgAcceptDroppedFiles(HWND window, HWND notify, ULONG msg) {
  if (!WinIsWindow(0, window)) return FALSE;
  Targets[window] = DropTarget{notify, msg};
  backend::AcceptDrops(window, true);
  return TRUE;
}

BOOL DrgDropped(HWND window, const std::vector<DroppedItem>& items) {
  const auto at = Targets.find(window);
  if (at == Targets.end() || !WinIsWindow(0, window)) return FALSE;
  ATOM atom = 0;
  for (const DroppedItem& item : items) {
    std::string path;
    if (item.localFile)
      path = item.text;
    else if (!DrgFileUriPath(item.text, path))
      continue;
    if (!UsablePath(path)) continue;
    atom = WinAddAtom(WinQuerySystemAtomTable(), path.c_str());
    break;
  }
  return WinPostMsg(at->second.notify, at->second.msg, MPFROMLONG(atom), nullptr);
}
