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
// watch follows the path, not the files it named first: the folders on the
// way are watched for the names of the path, so a folder renamed,
// re-created or re-pointed (a symbolic link to a folder changed) counts as
// a change and the watch is set again on what the path names then; a file
// that is a symbolic link is followed to its target, and a change of the
// link counts too. Watching the same path again sets the watch again
// without dropping a change that waits. GUI thread; NO_ERROR, or
// ERROR_INVALID_PARAMETER for a path whose folder cannot be watched (then
// `error`, when given, gets the errno: EACCES, ENOSPC or EMFILE for the
// system's limits), or ERROR_NOT_SUPPORTED without an event loop (the
// headless backend). A missing file or folder is no failure: the watch
// waits for it to appear.
APIRET TsWatchFile(const char* path, HWND hwnd, ULONG msg, int* error = nullptr);
// While a message box or file dialog is open the message waits, and is
// posted once it has closed (looked at every kWatchModalRetryMs).
constexpr int kWatchModalRetryMs = 200;
// For a receiver that got the message while a box was open: posts it again
// once no box is open.
void TsDeferFileChange();
// Ends the watch, if any; a message already posted still arrives.
void TsStopWatchingFile();
