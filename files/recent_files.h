// The recent files: the last kRecentFiles paths loaded successfully, newest
// first, kept between runs in $XDG_CONFIG_HOME/tessary/recent (or
// ~/.config/tessary/recent), one path a line.
#pragma once

#include <string>

// The list file's path; empty when neither XDG_CONFIG_HOME (absolute) nor
// HOME is set, and the list then lives for the run only.
std::string RecentListFile();

// Reads the list from its file, in place of the one in memory. Only a
// regular file is read, and only its first few kilobytes; a line that is no
// absolute path the program could keep is skipped.
void RecentRead();
// Puts path at the front of the list (once), drops what passes
// kRecentFiles, and writes the file, merged with what other runs wrote
// since: under an advisory lock on "recent.lock" beside it, the file is
// read again and the new one renamed in, and only when the text changes.
// A write that fails, or a list file that is not a regular file, keeps the
// list in memory.
void RecentAdd(const char* path);

int RecentCount();
// Path i of the list, 0 the newest; null outside it.
const char* RecentPath(int i);

// The File menu's "Recent Files" submenu shows the list: "~1 PATH" and on.
void RecentShowInMenu();
