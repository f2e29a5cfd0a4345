// Message boxes and file dialogs through the current DialogHost.
#include "platform/message_box.h"

#include "platform/file_dialog.h"

namespace {
// Forwards message box and file dialog calls to one replaceable host, which is held by plain
// pointer and not deleted here. With none set, the calls return at once with an error or a
// cancelled dialog.
DialogHost* Host = nullptr;
}

// Hands back the replaced host so that the caller can restore it.
DialogHost* SetDialogHost(DialogHost* host) {
  DialogHost* previous = Host;
  Host = host;
  return previous;
}

DialogHost* CurrentDialogHost() { return Host; }

ULONG WinMessageBox(HWND, HWND owner, PCSZ text, PCSZ title, USHORT, ULONG style) {
  if (Host == nullptr) return MBID_ERROR;
  return Host->MessageBox(owner, title != nullptr ? title : "", text != nullptr ? text : "", style);
}

HWND WinFileDlg(HWND, HWND owner, FILEDLG* dlg) {
  if (dlg == nullptr) return nullptr;
  if (Host == nullptr) {
    dlg->lReturn = DID_CANCEL;
    return nullptr;
  }
  Host->FileDialog(owner, dlg);
  return owner;
}
