// Message boxes through the current DialogHost, the layer's one test seam.
#include "platform/core/message_box.h"

#include "platform/core/backend.h"

namespace {
DialogHost* Host = nullptr;
int OpenModals = 0;   // GUI thread only
bool Ending = false;  // GUI thread only
}  // namespace

void WinSetEnding(BOOL ending) {
  Ending = ending != FALSE;
  // Ending is set before this call, so a box asked for while the open ones close is answered
  // without being shown.
  if (Ending && OpenModals > 0) backend::CloseModalDialogs();
}

BOOL TsIsEnding() { return Ending ? TRUE : FALSE; }

BOOL TsIsModalOpen() { return OpenModals > 0 ? TRUE : FALSE; }
// A count rather than a flag: when a second box opens over the first, closing it leaves 1 and
// TsIsModalOpen stays TRUE.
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
  // Only the type bits choose the answer; the other style bits are masked off.
  if (Ending) return (style & MB_TYPEMASK) == MB_YESNO ? MBID_NO : MBID_OK;
  const ModalScope open;
  return Host->MessageBox(owner, title != nullptr ? title : "", text != nullptr ? text : "", style);
}
