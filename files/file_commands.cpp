// The two file commands, from the dialog to the new picture or the saved file.
#include "files/file_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "data/messages.h"
#include "data/series_names.h"
#include "data/shared.h"
#include "files/file_dialogs.h"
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
#include "resources/resources.h"

void ShowWriteError(const char* what, const char* path, int error) {
  char reason[128];
  const char* text = strerror_r(error, reason, sizeof reason);  // the GNU form returns the text
  char message[CCHMAXPATH + 192];
  std::snprintf(message, sizeof message, "Unable to %s to %s: %s. No file was changed.", what, path, text);
  WinMessageBox(HWND_DESKTOP, FrameWindow, message, "Error", 0, MB_OK | MB_ICONHAND);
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
    DosStopWatchingFile();
    return;
  }
  int error = 0;
  if (DosWatchFile(LastLoadedPath, ClientWindow, UM_FILECHANGED, &error) == NO_ERROR) return;
  Watching = false;
  WinCheckMenuItem(FrameWindow, IDM_WATCH, FALSE);
  char title[kPathChars + 192];
  std::snprintf(title, sizeof title, "%s (not watched: %s)", LastLoadedPath, WatchFailure(error));
  WinSetWindowText(FrameWindow, title);
}

}  // namespace

void ShowNotReloaded(const char* reason) {
  char title[kPathChars + 192];
  std::snprintf(title, sizeof title, "%s (not reloaded: %s)", LastLoadedPath, reason);
  WinSetWindowText(FrameWindow, title);
}

void ShowLoadedFile(const char* path) {
  ReaderShowLoadedPath(path);
  RecentAdd(path);
  RecentShowInMenu();
  WatchLoadedFile();
}

bool LoadPathAsOpen(const char* path, LoadMode mode) {
  char chosen[CCHMAXPATH];
  std::snprintf(chosen, sizeof chosen, "%s", path);  // path may be LastLoadedPath itself
  // A path too long to keep is refused by the reader, with its reason.
  const bool fits = std::strlen(path) < sizeof chosen;
  if (fits) RememberOpenPath(chosen);
  ReaderSetQuiet(mode == LoadMode::kWatched);
  const bool loaded = ReaderReadFile(fits ? chosen : path);
  ReaderSetQuiet(false);
  {
    // The commit and the normalisation form one change, so the render
    // thread never copies a loaded table that is not yet sorted.
    std::lock_guard<std::mutex> guard(SharedDataLock);
    CommitLoadLocked(loaded);
  }
  if (loaded) {
    ImportForget(chosen);  // Reload reads it as Open did
    ShowLoadedFile(chosen);
  } else if (mode == LoadMode::kWatched) {
    ShowNotReloaded(ReaderFailure());
  } else {
    WatchLoadedFile();  // F5 sets the watch again even when the read failed
  }
  if (loaded) WinSendMsg(ClientWindow, UM_PLOTCHANGED, MPFROMLONG(TRUE), nullptr);
  if (loaded) ShowLoadNotice(OpenNoticeText(ReaderLoadNotices()));  // after the readout it replaces
  WinPostQueueMsg(RenderQueue.load(), UM_REDRAW, nullptr, nullptr);
  return loaded;
}

void ReloadDataFile(LoadMode mode) {
  if (LastLoadedPath[0] == '\0') return;
  LoadPathAsBefore(LastLoadedPath, mode);
}

void SetWatchingFile(bool on) {
  Watching = on;
  WatchLoadedFile();
}

bool WatchingFile() { return Watching; }

bool CommitLoadLocked(bool loaded) {
  if (loaded) {
    ReaderCommit();
    ClearSeriesNamesLocked();
    XHoldsTimes = 0;
    Transformed = 0;
    PointCount = RowCount;
  }
  return NormaliseRowsLocked();
}

void OpenDataFile() {
  FILEDLG dlg = OpenDialogRecord();
  WinFileDlg(HWND_DESKTOP, ClientWindow, &dlg);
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
  if (changed) WinPostQueueMsg(RenderQueue.load(), UM_REDRAW, nullptr, nullptr);
}

bool AskForSavePath(FILEDLG& dlg) {
  WinFileDlg(HWND_DESKTOP, FrameWindow, &dlg);
  if (dlg.lReturn != DID_OK) return false;
  dlg.szFullFile[sizeof dlg.szFullFile - 1] = '\0';
  return !WriterPathExists(dlg.szFullFile) ||
         WinMessageBox(HWND_DESKTOP, FrameWindow, "This file already exists! Overwrite?",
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
  WinSetWindowText(FrameWindow, path);
}
