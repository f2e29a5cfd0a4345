// The file dialogs' records, their titles and the last-path memory.
#include "files/file_dialogs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/atoms.h"
#include "platform/core/resources.h"
#include "platform/os/memory.h"
#include "resources/resources.h"

namespace {

// Appends string `stringId` to buffer, as much of it as fits.
void AppendString(char (&buffer)[kTitleChars], ULONG stringId) {
  char text[kTitleChars];
  WinLoadString(App.AnchorBlock, 0, stringId, kTitleChars, text);
  const std::size_t used = std::strlen(buffer);
  // The size passed is the room left, terminator included, so a text that is too long is cut and
  // the buffer stays terminated.
  std::snprintf(buffer + used, sizeof buffer - used, "%s", text);
}

}  // namespace

void BuildDialogTitle(char (&buffer)[kTitleChars], ULONG stringId) {
  WinLoadString(App.AnchorBlock, 0, IDS_TITLE, kTitleChars, buffer);
  AppendString(buffer, IDS_SEPARATOR);
  AppendString(buffer, stringId);
}

void InitialOpenName(char (&destination)[CCHMAXPATH]) {
  char allFiles[kTitleChars];
  WinLoadString(App.AnchorBlock, 0, IDS_ALLFILES, kTitleChars, allFiles);
  if (LastPathAtom == 0) {
    std::snprintf(destination, sizeof destination, "%s", allFiles);
    return;
  }
  // The atom's length leaves out the terminator, hence the extra byte; the same size must go back
  // to DosSubFreeMem below.
  const ULONG room = WinQueryAtomLength(App.AtomTable, LastPathAtom) + 1;
  PVOID block = nullptr;
  if (DosSubAllocMem(App.ScratchPool, &block, room) != NO_ERROR) return;
  char* name = static_cast<char*>(block);
  if (WinQueryAtomName(App.AtomTable, LastPathAtom, name, room) != 0) {
    // If the slash ends the name, slash[1] is the old terminator, so the write stays inside the
    // block.
    if (char* slash = std::strrchr(name, '/'); slash != nullptr) slash[1] = '\0';
    const int length = std::snprintf(destination, sizeof destination, "%s%s", name, allFiles);
    // snprintf returns the length it wanted to write, so a value of at least the buffer's size
    // means the path was cut.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof destination)
      std::snprintf(destination, sizeof destination, "%s", allFiles);
  }
  DosSubFreeMem(App.ScratchPool, block, room);
}

void RememberOpenPath(const char* path) {
  // Atoms count their uses, so this releases the one use taken by the previous WinAddAtom.
  if (LastPathAtom != 0) WinDeleteAtom(App.AtomTable, LastPathAtom);
  LastPathAtom = WinAddAtom(App.AtomTable, path);
}

FILEDLG OpenDialogRecord() {
  // Zeroing the record also gives InitialOpenName the empty szFullFile it relies on when it
  // returns early.
  FILEDLG dlg{};
  dlg.cbSize = sizeof dlg;
  dlg.fl = FDS_CENTER | FDS_OPEN_DIALOG;
  BuildDialogTitle(App.TitleBuffer, IDS_OPEN);
  dlg.pszTitle = App.TitleBuffer;
  InitialOpenName(dlg.szFullFile);
  return dlg;
}

FILEDLG SaveDialogRecord() {
  FILEDLG dlg{};
  dlg.cbSize = sizeof dlg;
  dlg.fl = FDS_CENTER | FDS_SAVEAS_DIALOG | FDS_ENABLEFILELB;
  BuildDialogTitle(App.TitleBuffer, IDS_SAVE);
  // The record only points at the shared TitleBuffer, so building another record replaces this
  // title too.
  dlg.pszTitle = App.TitleBuffer;
  std::snprintf(dlg.szFullFile, sizeof dlg.szFullFile, "%s", LastLoadedPath);
  return dlg;
}

void ExportPictureName(char (&destination)[CCHMAXPATH]) {
  std::string name = LastLoadedPath[0] != '\0' ? LastLoadedPath : "plot";
  const std::size_t slash = name.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  // In "/data.v2/run" the last dot (5) lies before the name's start (9), so the result is
  // "/data.v2/run.png".
  if (dot != std::string::npos && dot > start) name.resize(dot);  // a leading dot is no extension
  name += ".png";
  // A name that leaves no room for the terminator is replaced whole, since cutting it would lose
  // the extension.
  if (name.size() >= sizeof destination) name = "plot.png";
  std::snprintf(destination, sizeof destination, "%s", name.c_str());
}

FILEDLG ExportDialogRecord() {
  FILEDLG dlg{};
  dlg.cbSize = sizeof dlg;
  dlg.fl = FDS_CENTER | FDS_SAVEAS_DIALOG | FDS_ENABLEFILELB;
  WinLoadString(App.AnchorBlock, 0, IDS_EXPORT, kTitleChars, App.TitleBuffer);
  dlg.pszTitle = App.TitleBuffer;
  ExportPictureName(dlg.szFullFile);
  return dlg;
}
