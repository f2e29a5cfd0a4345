// The commands for working beside the rest of the desktop: Reload, Watch
// File, Recent Files, Export Picture and Copy Picture; the file named on
// the command line and files dropped on the windows. Every load goes
// through LoadPathAsOpen, as File > Open with OK would load the path.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "app/app.h"
#include "data/messages.h"
#include "data/shared.h"
#include "files/file_commands.h"
#include "files/file_dialogs.h"
#include "files/import_load.h"
#include "files/recent_files.h"
#include "files/writer.h"
#include "platform/core/atoms.h"
#include "platform/core/clipboard.h"
#include "platform/core/drop.h"
#include "platform/core/end_signals.h"
#include "platform/core/file_dialog.h"
#include "platform/core/file_watch.h"
#include "platform/core/image_output.h"
#include "platform/core/menu.h"
#include "platform/core/message_box.h"
#include "platform/core/message_queue.h"
#include "platform/core/presentation_space.h"
#include "platform/core/window.h"
#include "platform/os/file_replace.h"
#include "render/draw_plot.h"
#include "resources/resources.h"
#include "tools/tool_runs.h"

namespace {

// Compares the last four characters without regard to case: "plot.SVG" matches, "svg" is too
// short. The casts matter because tolower is undefined for negative char values.
bool EndsWithSvg(const char* path) {
  const std::size_t n = std::strlen(path);
  if (n < 4) return false;
  const char* end = path + n - 4;
  return end[0] == '.' && std::tolower(static_cast<unsigned char>(end[1])) == 's' &&
         std::tolower(static_cast<unsigned char>(end[2])) == 'v' &&
         std::tolower(static_cast<unsigned char>(end[3])) == 'g';
}

void ToggleWatch() {
  SetWatchingFile(!WatchingFile());
  WinCheckMenuItem(App.FrameWindow, IDM_WATCH, WatchingFile() ? TRUE : FALSE);
}

void OpenRecent(int index) {
  const char* path = RecentPath(index);
  if (path == nullptr) return;
  const std::string chosen = path;  // the load rewrites the list
  LoadPathAsBefore(chosen.c_str());
}

// The command-line file, made absolute so that the title, Reload and the
// recent files name it whatever the current folder.
void OpenStartupFile() {
  if (StartupFile.empty()) return;
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(StartupFile, error);
  const std::string path = error ? StartupFile : whole.lexically_normal().string();
  LoadPathAsOpen(path.c_str());  // a path too long is refused as tessary-plot refuses it
}

void OpenDroppedFile(ATOM atom) {
  if (atom == 0) {
    WinMessageBox(HWND_DESKTOP, App.ClientWindow,
                  "Only a local file can be dropped here: it is loaded as Open would load it.", "Error", 0,
                  MB_OK | MB_ICONHAND);
    return;
  }
  char path[CCHMAXPATH] = "";
  const ULONG length = WinQueryAtomName(App.AtomTable, atom, path, sizeof path);
  const bool fits = WinQueryAtomLength(App.AtomTable, atom) < sizeof path;
  WinDeleteAtom(App.AtomTable, atom);
  if (length == 0 || !fits) {
    WinMessageBox(HWND_DESKTOP, App.ClientWindow, "The path of the dropped file is too long.", "Error", 0,
                  MB_OK | MB_ICONHAND);
    return;
  }
  LoadPathAsOpen(path);
}

}  // namespace

void StartDesktopServices() {
  RecentRead();
  ImportSettingsRead();
  RecentShowInMenu();
  TsAcceptDroppedFiles(App.FrameWindow, App.ClientWindow, UM_DROPFILE);
  TsAcceptDroppedFiles(App.ToolsDialog, App.ClientWindow, UM_DROPFILE);
  // Ctrl+C, a kill or the session's end close the window as File > Exit.
  TsCloseOnSignals(App.ClientWindow, WM_CLOSE);
  if (!StartupFile.empty()) WinPostMsg(App.ClientWindow, UM_OPENSTARTUP, nullptr, nullptr);
}

void StopDesktopServices() {
  SetWatchingFile(false);
  TsStopClosingOnSignals();
}

// Returns true for a known id even if its command was cancelled or failed; false means only that
// the id belongs to none of them.
bool OnDesktopCommand(HWND, USHORT id) {
  if (id == IDM_RELOAD) {
    ReloadDataFile();
  } else if (id == IDM_WATCH) {
    ToggleWatch();
  } else if (id >= IDM_RECENT_FIRST && id < IDM_RECENT_FIRST + kRecentFiles) {
    // The menu ids are consecutive, so the offset runs from 0 to kRecentFiles - 1.
    OpenRecent(id - IDM_RECENT_FIRST);
  } else if (id == IDM_EXPORT) {
    ExportPicture();
  } else if (id == IDM_COPY) {
    CopyPicture();
  } else {
    return false;
  }
  return true;
}

MRESULT OnDesktopMessage(HWND, ULONG msg, MPARAM mp1, MPARAM) {
  switch (msg) {
    case UM_OPENSTARTUP:
      OpenStartupFile();
      return nullptr;
    case UM_FILECHANGED:
      // Not under a command that waits for a box, nor under a tool that
      // runs: the reload would change the data beneath it.
      if (TsIsModalOpen() || ToolRunning())
        TsDeferFileChange();
      else if (WatchingFile())
        ReloadDataFile(LoadMode::kWatched);
      return nullptr;
    case UM_DROPFILE:
      OpenDroppedFile(static_cast<ATOM>(LONGFROMMP(mp1)));
      return nullptr;
    default:
      return nullptr;
  }
}

HPS DrawClientPicture() {
  LONG cx = 0, cy = 0;
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    cx = ClientWidth;
    cy = ClientHeight;
  }
  HPS hps = GpiCreateMemoryPS(cx, cy);
  DrawPlot(hps);
  PsPresentPS(hps);
  return hps;
}

void ExportPicture() {
  FILEDLG dlg = ExportDialogRecord();
  // Asked before anything is drawn: a cancel costs no drawing, and the picture shows the plot as
  // it stands after the dialog closes.
  if (!AskForSavePath(dlg)) return;
  const char* path = dlg.szFullFile;

  const PsGuard ps(DrawClientPicture());
  FileReplacement picture;
  // Any name not ending in .svg is written as PNG. Preparing leaves the target to Commit, which is
  // skipped after an error, so both steps share one message. kWithoutWaiting keeps the window from
  // hanging on a FIFO without a reader.
  int error = EndsWithSvg(path) ? PsPrepareSvg(ps.Get(), path, picture, InPlaceWrite::kWithoutWaiting)
                                : PsPreparePng(ps.Get(), path, picture, InPlaceWrite::kWithoutWaiting);
  if (error == 0) error = picture.Commit();
  if (error != 0) ShowWriteError("export the picture", path, error);
}

void CopyPicture() {
  const PsGuard ps(DrawClientPicture());
  TsSetClipboardPicture(App.AnchorBlock, ps.Get());
}
