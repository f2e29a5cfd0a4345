// Message boxes through the current DialogHost, the layer's one test seam.
#include "platform/core/message_box.h"

namespace {
DialogHost* Host = nullptr;
int OpenModals = 0;  // GUI thread only
}  // namespace

BOOL WinIsModalOpen() { return OpenModals > 0 ? TRUE : FALSE; }
ModalScope::ModalScope() { ++OpenModals; }
ModalScope::~ModalScope() { --OpenModals; }

DialogHost* SetDialogHost(DialogHost* host) {
  DialogHost* previous = Host;
  Host = host;
  return previous;
}

DialogHost* CurrentDialogHost() { return Host; }

ULONG WinMessageBox(HWND, HWND owner, PCSZ text, PCSZ title, USHORT, ULONG style) {
  if (Host == nullptr) return MBID_ERROR;
  const ModalScope open;
  return Host->MessageBox(owner, title != nullptr ? title : "", text != nullptr ? text : "", style);
}
