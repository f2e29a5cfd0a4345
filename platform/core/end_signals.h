// The signals that end a program from outside: SIGINT (Ctrl+C), SIGTERM
// and SIGHUP (the terminal or session gone). A signal that was ignored when
// the program started (nohup, a background job) stays ignored.
#pragma once

#include "platform/types.h"

// A program without a window: each of them removes the temporary files of
// the replacements in progress (platform/file_replace.h) and ends the
// program by the signal, which a shell reports as status 128 + its number
// (130, 143, 129). The calling thread must be the one that makes the files.
void TsEndOnSignals();

// A program with a window, on the GUI thread: the first of them closes the
// open boxes and file dialogs unanswered (platform/message_box.h) and posts
// `msg` to `hwnd`, as the program's own Exit would; a second one ends the
// program at once, as TsEndOnSignals. The handler only writes to a pipe
// that the GUI thread's event loop waits on. ERROR_NOT_SUPPORTED without an
// event loop (the headless backend): the signals then end at once.
APIRET TsCloseOnSignals(HWND hwnd, ULONG msg);

// The end of the message loop: from now on a signal ends at once.
void TsStopClosingOnSignals();
