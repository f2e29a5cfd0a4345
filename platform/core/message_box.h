// Message boxes and the one test seam of the layer.
//
// Every message box and file dialog goes through the current DialogHost. By
// default the toolkit side installs one that shows real modal dialogs; a
// test installs a scripted host that records each request and answers it.
#pragma once

#include "platform/types.h"

struct FILEDLG;

class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // Returns MBID_OK, MBID_YES or MBID_NO (or MBID_ERROR when it cannot ask).
  virtual ULONG MessageBox(HWND owner, PCSZ title, PCSZ text, ULONG style) = 0;
  // Fills dlg->lReturn and, on DID_OK, dlg->szFullFile.
  virtual void FileDialog(HWND owner, FILEDLG* dlg) = 0;
};

// Installs `host` (nullptr: no host, every box answers MBID_ERROR) and
// returns the previous one.
DialogHost* SetDialogHost(DialogHost* host);
DialogHost* CurrentDialogHost();

ULONG WinMessageBox(HWND parent, HWND owner, PCSZ text, PCSZ title, USHORT windowId, ULONG style);

// Whether a message box or file dialog is open; their own loops dispatch
// posted messages meanwhile, so a handler can hold back work that must not
// change the data under the command that opened it. GUI thread.
BOOL TsIsModalOpen();
// While the program ends from outside (a signal, platform/end_signals.h):
// the open boxes and file dialogs close unanswered and no new one opens: a
// question answers No, a notice OK, a file dialog Cancel. GUI thread.
void WinSetEnding(BOOL ending);
BOOL TsIsEnding();

// Counts one open box or dialog while it lives (the layer's dialog calls).
class ModalScope {
 public:
  ModalScope();
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
};
