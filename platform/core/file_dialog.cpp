// The standard file dialog through the current DialogHost, and how a
// proposed name is read.
#include "platform/core/file_dialog.h"

#include <cstring>
#include <string>

#include "platform/core/message_box.h"

HWND WinFileDlg(HWND, HWND owner, FILEDLG* dlg) {
  if (dlg == nullptr) return nullptr;
  DialogHost* host = CurrentDialogHost();
  if (host == nullptr || TsIsEnding()) {
    dlg->lReturn = DID_CANCEL;
    return nullptr;
  }
  const ModalScope open;
  host->FileDialog(owner, dlg);
  // The owner comes back whether a file was chosen or not, and may itself be null, so callers must
  // read lReturn for the outcome.
  return owner;
}

FileProposal ReadFileProposal(const FILEDLG& dlg) {
  // The length is bounded by the array, so a name filling it without a terminator is not read past
  // its end.
  const std::string proposed(dlg.szFullFile, strnlen(dlg.szFullFile, sizeof dlg.szFullFile));
  const std::size_t slash = proposed.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  FileProposal proposal;
  proposal.folder = proposed.substr(0, start);
  std::string last = proposed.substr(start);
  const bool open = (dlg.fl & FDS_SAVEAS_DIALOG) == 0;
  const bool wildcards = last.find_first_of("*?") != std::string::npos;
  if (last == "*") return proposal;  // every file of the folder
  if (open && wildcards)
    proposal.pattern = std::move(last);
  else
    proposal.name = std::move(last);
  return proposal;
}
