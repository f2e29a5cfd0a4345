// Files dropped on a window from a file manager or another program.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

// One thing dropped: a local file's path, or the text of anything else (a
// web address, a file URI as dropped, plain text).
struct DroppedItem {
  bool localFile;
  std::string text;
};

// The local path a file URI names: "file:" with an empty authority,
// "localhost" or this host's name (in any case) and an absolute path, or
// the form "file:/path"; percent escapes decoded. False for anything else:
// another host, a relative form ("file:a.txt"), a query or fragment, a bad
// escape, or a control character (%00 among them) raw or escaped.
bool DrgFileUriPath(const std::string& uri, std::string& path);
// The path of the first local file among the items (a path given as one,
// or a file URI that DrgFileUriPath takes), absolute and without a zero
// byte; null when there is none. It lives until the next call.
const char* DrgFirstLocalPath(const std::vector<DroppedItem>& items);

// Makes `window` (a frame or a dialog, with its children) take drops: each
// drop posts `msg` to `notify` with mp1 an atom of the system atom table
// naming the path of the first local file dropped (a path, or a file URI
// that DrgFileUriPath takes), or 0 when nothing dropped was a local file. The receiver deletes the atom once
// it has read the path.
BOOL TsAcceptDroppedFiles(HWND window, HWND notify, ULONG msg);

// What a drop on `window` does; the backends call it, and tests call it in
// place of a real drag. FALSE when the window takes no drops.
BOOL TsDropped(HWND window, const std::vector<DroppedItem>& items);
