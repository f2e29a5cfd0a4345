// Watching one file for changes on disk, with the kernel's inotify: the
// change reaches the GUI thread as a posted message, without polling.
#pragma once

#include "platform/types.h"

// How long the first change of a burst waits for the rest of it: one
// message is posted this long after the first change, and changes in the
// meantime go with it.
constexpr int kWatchCoalesceMs = 60;

// Starts watching `path` in place of any earlier watch: a change of the
// file (written and closed, appended to, created, deleted, or replaced by a
// rename, as editors save) posts `msg` with parameters 0, 0 to `hwnd`. The
// folder is watched, so the watch follows the name, not the file it named
// first. Watching the same path again keeps the watch as it is. GUI thread; NO_ERROR, or
// ERROR_INVALID_PARAMETER for a path whose folder cannot be watched, or ERROR_NOT_SUPPORTED without an event
// loop (the headless backend).
APIRET DosWatchFile(const char* path, HWND hwnd, ULONG msg);
// While a message box or file dialog is open the message waits, and is
// posted once it has closed (looked at every kWatchModalRetryMs).
constexpr int kWatchModalRetryMs = 200;
// For a receiver that got the message while a box was open: posts it again
// once no box is open.
void DosDeferFileChange();
// Ends the watch, if any; a message already posted still arrives.
void DosStopWatchingFile();
