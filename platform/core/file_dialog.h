// The standard file dialog.
#pragma once

#include <cstddef>
#include <string>

#include "platform/types.h"

constexpr ULONG FDS_CENTER = 0x00000001u;
constexpr ULONG FDS_ENABLEFILELB = 0x00000200u;
constexpr ULONG FDS_OPEN_DIALOG = 0x00000100u;
constexpr ULONG FDS_SAVEAS_DIALOG = 0x00000800u;

constexpr std::size_t CCHMAXPATH = 260;

struct FILEDLG {
  ULONG cbSize;
  ULONG fl;
  ULONG ulUser;
  LONG lReturn;  // DID_OK when a file was chosen, DID_CANCEL otherwise
  LONG lSRC;
  PSZ pszTitle;
  PSZ pszOKButton;
  PVOID pfnDlgProc;
  char szFullFile[CCHMAXPATH];  // in: proposed name or pattern; out: chosen full path
};

// What a dialog shows for the szFullFile it is given. A final component of
// exactly "*" lists every file of its folder. The Open dialog also takes any
// other final component holding "*" or "?" as a pattern of the files to
// list; everywhere else the final component is a file name, taken as it is
// spelled, wildcards included.
struct FileProposal {
  std::string folder;   // up to and including the last "/"; empty: the current folder
  std::string pattern;  // the files to list; empty: all
  std::string name;     // the file name to propose; empty: none
};
FileProposal ReadFileProposal(const FILEDLG& dlg);

// Runs the modal dialog through the current DialogHost. The dialog never
// asks about overwriting: the program asks its own question.
HWND WinFileDlg(HWND parent, HWND owner, FILEDLG* dlg);
