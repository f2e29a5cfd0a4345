// The two file commands, from the dialog to the new picture or the saved file.
#include "files/file_commands.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "data/messages.h"
#include "data/shared.h"
#include "files/file_dialogs.h"
#include "files/normalise.h"
#include "files/reader.h"
#include "files/writer.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/window.h"

namespace {

void ShowSaveError(const char* path, int error) {
  char reason[128];
  const char* text = strerror_r(error, reason, sizeof reason);  // the GNU form returns the text
  char message[CCHMAXPATH + 192];
  std::snprintf(message, sizeof message, "Unable to save the data to %s: %s. No file was changed.", path,
                text);
  WinMessageBox(HWND_DESKTOP, FrameWindow, message, "Error", 0, MB_OK | MB_ICONHAND);
}

}  // namespace

bool CommitLoadLocked(bool loaded) {
  if (loaded) {
    ReaderCommit();
    Transformed = 0;
    PointCount = RowCount;
  }
  return NormaliseRowsLocked();
}

void OpenDataFile() {
  FILEDLG dlg = OpenDialogRecord();
  WinFileDlg(HWND_DESKTOP, ClientWindow, &dlg);
  const bool chosen = dlg.lReturn == DID_OK;
  dlg.szFullFile[sizeof dlg.szFullFile - 1] = '\0';

  bool loaded = false;
  if (chosen) {
    RememberOpenPath(dlg.szFullFile);
    loaded = ReaderReadFile(dlg.szFullFile);
  }

  // The commit and the normalisation form one change, so the render thread
  // never copies a loaded table that is not yet sorted.
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    changed = CommitLoadLocked(loaded);
  }
  if (loaded) ReaderShowLoadedPath(dlg.szFullFile);

  // After Cancel only a normalisation that changed the data needs a picture.
  if (chosen || changed) WinPostQueueMsg(RenderQueue.load(), UM_REDRAW, nullptr, nullptr);
}

void SaveDataFile() {
  FILEDLG dlg = SaveDialogRecord();
  WinFileDlg(HWND_DESKTOP, FrameWindow, &dlg);
  if (dlg.lReturn != DID_OK) return;
  dlg.szFullFile[sizeof dlg.szFullFile - 1] = '\0';
  const char* path = dlg.szFullFile;

  if (WriterPathExists(path) &&
      WinMessageBox(HWND_DESKTOP, FrameWindow, "This file already exists! Overwrite?",
                    "Warning: File Exists!", 0, MB_YESNO | MB_ICONHAND) != MBID_YES)
    return;

  const int error = WriterSaveTable(path);
  if (error != 0) {
    ShowSaveError(path, error);
    return;
  }
  WinSetWindowText(FrameWindow, path);
}
