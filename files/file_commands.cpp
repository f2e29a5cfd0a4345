// The two file commands, from the dialog to the new picture or the saved file.
#include "files/file_commands.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "data/messages.h"
#include "data/series_names.h"
#include "data/shared.h"
#include "files/file_dialogs.h"
#include "files/follow.h"
#include "files/import_load.h"
#include "files/normalise.h"
#include "files/reader.h"
#include "files/recent_files.h"
#include "files/writer.h"
#include "platform/core/file_watch.h"
#include "platform/core/menu.h"
#include "platform/core/message_box.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/worker_thread.h"
#include "resources/resources.h"

void ShowWriteError(const char* what, const char* path, int error) {
  char reason[128];
  const char* text = strerror_r(error, reason, sizeof reason);  // the GNU form returns the text
  char message[CCHMAXPATH + 192];
  std::snprintf(message, sizeof message, "Unable to %s to %s: %s. No file was changed.", what, path, text);
  WinMessageBox(HWND_DESKTOP, App.FrameWindow, message, "Error", 0, MB_OK | MB_ICONHAND);
}

namespace {

bool Watching = false;

// Why a watch could not be set, for the title.
const char* WatchFailure(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "no permission to watch its folder";
    case ENOSPC:
    case EMFILE:
    case ENFILE:
      return "the system's limit of watched files is reached";
    case 0:
      return "files cannot be watched here";
    default:
      return "its folder cannot be watched";
  }
}

// Follows the file loaded last while the watch is on, set again on what
// its path names now. A watch that cannot be set is turned off, the menu
// item unticked and the reason shown in the title.
void WatchLoadedFile() {
  if (!Watching || LastLoadedPath[0] == '\0') {
    TsStopWatchingFile();
    return;
  }
  int error = 0;
  if (TsWatchFile(LastLoadedPath, App.ClientWindow, UM_FILECHANGED, &error) == NO_ERROR) return;
  Watching = false;
  WinCheckMenuItem(App.FrameWindow, IDM_WATCH, FALSE);
  char title[kPathChars + 192];
  std::snprintf(title, sizeof title, "%s (not watched: %s)", LastLoadedPath, WatchFailure(error));
  WinSetWindowText(App.FrameWindow, title);
}

}  // namespace

void ShowNotReloaded(const char* reason) {
  char title[kPathChars + 192];
  std::snprintf(title, sizeof title, "%s (not reloaded: %s)", LastLoadedPath, reason);
  WinSetWindowText(App.FrameWindow, title);
}

void ShowLoadedFile(const char* path) {
  ReaderShowLoadedPath(path);
  RecentAdd(path);
  RecentShowInMenu();
  WatchLoadedFile();
}

namespace {

// What Open does once the file was read (or not): the commit and the
// normalisation, the title, the recent files, the watch and the redraw.
bool FinishLoad(const char* chosen, LoadMode mode, const ReaderOutcome& outcome) {
  const bool loaded = outcome.loaded;
  bool changed = false;
  {
    // The commit and the normalisation form one change, so the render
    // thread never draws a loaded table that is not yet sorted.
    std::lock_guard<std::mutex> guard(SharedDataLock);
    changed = CommitLoadLocked(loaded);
  }
  FollowLoaded(chosen, loaded && !changed);
  if (loaded) {
    ImportForget(chosen);  // Reload reads it as Open did
    ShowLoadedFile(chosen);
  } else if (mode == LoadMode::kWatched) {
    ShowNotReloaded(outcome.error ? outcome.error->reason.c_str() : "");
  } else {
    WatchLoadedFile();  // F5 sets the watch again even when the read failed
  }
  if (loaded) WinSendMsg(App.ClientWindow, UM_PLOTCHANGED, MPFROMLONG(TRUE), nullptr);
  if (loaded) ShowLoadNotice(OpenNoticeText(ReaderLoadNotices()));  // after the readout it replaces
  WinPostQueueMsg(App.RenderQueue.load(), UM_REDRAW, nullptr, nullptr);
  return loaded;
}

// ---------------------------------------------------------------------------
// Loads on a worker thread
// ---------------------------------------------------------------------------

// A file that the reader parses on all cores is read on a worker thread,
// which also sorts and merges its rows in the reader's scratch. When it is
// done within LoadWait the load ends as any other; otherwise the window
// goes on, the status bar shows the load's progress, reading then sorting
// (UM_LOADPROGRESS from the worker), and Esc cancels either; UM_LOADDONE
// brings the main thread back to commit the result. The worker touches only
// the reader's scratch; "Read Single Col" is applied at the commit.
struct BackgroundLoad {
  WorkerThread worker;    // its run's number in the load's messages' mp2
  ReaderOutcome outcome;  // what the read did; read after the join
  std::atomic<bool> cancel{false};
  char path[CCHMAXPATH] = "";
  LoadMode mode = LoadMode::kAsOpen;
};
BackgroundLoad Background;
std::chrono::milliseconds LoadWait{300};

void ShowLoadStatus(const char* text) {
  if (HWND bar = WinWindowFromID(App.FrameWindow, FID_STATUSBAR)) WinSetWindowText(bar, text);
}

// The phases of a load on the worker, in the high half of its
// UM_LOADPROGRESS's mp1 (the per cent in the low half).
constexpr USHORT kReadPhase = 0, kSortPhase = 1;

// Posts the progress of `phase` to `window` when its per cent changed.
void PostLoadProgress(HWND window, ULONG serial, USHORT phase, unsigned long long done,
                      unsigned long long total) {
  const int percent = total == 0 ? 0 : static_cast<int>(done * 100 / total);
  if (Background.worker.NoteProgress(phase * 1000 + percent))
    WinPostMsg(window, UM_LOADPROGRESS, MPFROM2SHORT(static_cast<USHORT>(percent), phase),
               MPFROMLONG(serial));
}

// The worker: reads the file, then sorts and merges what it read, reporting
// its progress to `window`; the commit is left to the main thread.
void ReadInBackground(HWND window, ULONG serial) {
  ReaderProgress progress;
  progress.cancel = &Background.cancel;
  progress.report = [window, serial](unsigned long long done, unsigned long long total) {
    PostLoadProgress(window, serial, kReadPhase, done, total);
  };
  ReaderSetProgress(progress);
  ReaderOutcome outcome = ReaderReadFile(Background.path);
  ReaderSetProgress(ReaderProgress{});
  if (outcome.loaded && !Background.cancel.load()) {
    SortProgress sortProgress;
    sortProgress.cancel = &Background.cancel;
    sortProgress.report = [window, serial](unsigned long long done, unsigned long long total) {
      PostLoadProgress(window, serial, kSortPhase, done, total);
    };
    outcome = ReaderNormaliseScratch(sortProgress);
  }
  Background.outcome = std::move(outcome);
}

// Joins the worker and ends its load: committed unless it was cancelled.
bool EndBackgroundLoad() {
  Background.worker.Join();
  if (Background.cancel.load()) {
    ReaderDiscard();  // the read may have ended before the cancel: its table goes
    ShowLoadStatus("Loading cancelled: the data are as they were.");
    return false;
  }
  const ReaderOutcome outcome = std::move(Background.outcome);
  if (Background.mode == LoadMode::kAsOpen) ShowReaderError(outcome.error);
  if (Background.worker.Noted()) ShowLoadStatus("");
  return FinishLoad(Background.path, Background.mode, outcome);
}

bool StartBackgroundLoad(const char* chosen, LoadMode mode) {
  std::snprintf(Background.path, sizeof Background.path, "%s", chosen);
  Background.mode = mode;
  Background.cancel.store(false);
  const HWND window = App.ClientWindow;
  Background.worker.Start(
      [window](ULONG serial) { ReadInBackground(window, serial); },
      [window](ULONG serial) { WinPostMsg(window, UM_LOADDONE, nullptr, MPFROMLONG(serial)); });
  if (Background.worker.WaitDone(LoadWait)) return EndBackgroundLoad();
  char text[CCHMAXPATH + 64];
  std::snprintf(text, sizeof text, "Loading %s... (Esc cancels)", chosen);
  ShowLoadStatus(text);
  return false;
}

}  // namespace

bool LoadPathAsOpen(const char* path, LoadMode mode) {
  char chosen[CCHMAXPATH];
  std::snprintf(chosen, sizeof chosen, "%s", path);  // path may be LastLoadedPath itself
  CancelBackgroundLoad();                            // a load still running gives way to this one
  // A path too long to keep is refused by the reader, with its reason.
  const bool fits = std::strlen(path) < sizeof chosen;
  if (fits) RememberOpenPath(chosen);
  if (fits && ReaderReadsInParallel(chosen)) return StartBackgroundLoad(chosen, mode);
  const ReaderOutcome outcome = ReaderReadFile(fits ? chosen : path);
  if (mode != LoadMode::kWatched) ShowReaderError(outcome.error);
  return FinishLoad(chosen, mode, outcome);
}

bool BackgroundLoadRunning() { return Background.worker.Running(); }

void CancelBackgroundLoad() {
  if (!Background.worker.Running()) return;
  Background.cancel.store(true);
  EndBackgroundLoad();
}

void OnBackgroundLoadMessage(ULONG msg, MPARAM mp1, MPARAM mp2) {
  // A message of a load that has ended, or was cancelled, goes nowhere.
  if (!Background.worker.Running() || LONGFROMMP(mp2) != Background.worker.Number()) return;
  if (msg == UM_LOADDONE) {
    EndBackgroundLoad();
    return;
  }
  char text[CCHMAXPATH + 64];
  std::snprintf(text, sizeof text, "%s %s: %d%% (Esc cancels)",
                SHORT2FROMMP(mp1) == kSortPhase ? "Sorting" : "Loading", Background.path,
                static_cast<int>(SHORT1FROMMP(mp1)));
  ShowLoadStatus(text);
}

void SetLoadWait(int milliseconds) { LoadWait = std::chrono::milliseconds(milliseconds); }

void ReloadDataFile(LoadMode mode) {
  if (LastLoadedPath[0] == '\0') return;
  // A watched file that only grew, read as Open reads it, gets its new
  // lines appended.
  if (mode == LoadMode::kWatched && ImportSettingsOf(LastLoadedPath) == nullptr &&
      FollowAppend(LastLoadedPath))
    return;
  LoadPathAsBefore(LastLoadedPath, mode);
}

void SetWatchingFile(bool on) {
  Watching = on;
  WatchLoadedFile();
}

bool WatchingFile() { return Watching; }

bool CommitLoadLocked(bool loaded) {
  if (loaded) {
    const ReaderCommitted committed = ReaderCommit();
    ClearSeriesNamesLocked();
    XHoldsTimes = 0;
    Transformed = 0;
    PointCount = committed.rowsRead;  // the rows read, before the merge
    // A table that the worker sorted and merged needs only the option read
    // here, as it is now.
    if (committed.normalised) {
      const bool singleCol = ApplyReadSingleColLocked();
      return committed.normalised->Changed(committed.rowsRead) || singleCol;
    }
  }
  return NormaliseRowsLocked();
}

void OpenDataFile() {
  FILEDLG dlg = OpenDialogRecord();
  WinFileDlg(HWND_DESKTOP, App.ClientWindow, &dlg);
  dlg.szFullFile[sizeof dlg.szFullFile - 1] = '\0';
  if (dlg.lReturn == DID_OK) {
    LoadPathAsOpen(dlg.szFullFile);
    return;
  }
  // After Cancel only a normalisation that changed the data needs a picture.
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    changed = CommitLoadLocked(false);
  }
  if (changed) WinPostQueueMsg(App.RenderQueue.load(), UM_REDRAW, nullptr, nullptr);
}

bool AskForSavePath(FILEDLG& dlg) {
  WinFileDlg(HWND_DESKTOP, App.FrameWindow, &dlg);
  if (dlg.lReturn != DID_OK) return false;
  dlg.szFullFile[sizeof dlg.szFullFile - 1] = '\0';
  return !WriterPathExists(dlg.szFullFile) ||
         WinMessageBox(HWND_DESKTOP, App.FrameWindow, "This file already exists! Overwrite?",
                       "Warning: File Exists!", 0, MB_YESNO | MB_ICONHAND) == MBID_YES;
}

void SaveDataFile() {
  FILEDLG dlg = SaveDialogRecord();
  if (!AskForSavePath(dlg)) return;
  const char* path = dlg.szFullFile;

  const int error = WriterSaveTable(path);
  if (error != 0) {
    ShowWriteError("save the data", path, error);
    return;
  }
  WinSetWindowText(App.FrameWindow, path);
}
