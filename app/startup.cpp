// The entry routine: the built-in data set, the main window, the Tools
// dialog, the render thread and the message loop; and the last clean-up.
#include <mutex>

#include "app/app.h"
#include "app/view_commands.h"
#include "data/shared.h"
#include "files/reader.h"
#include "platform/core/atoms.h"
#include "platform/core/message_queue.h"
#include "platform/core/resources.h"
#include "platform/core/window.h"
#include "platform/os/memory.h"
#include "platform/os/threads.h"
#include "render/render_thread.h"
#include "resources/resources.h"
#include "tools/tools_dialog.h"

namespace {
bool CleanupDone = true;
}

int TessaryMain() {
  RegisterProgramResources();
  LoadDefaultDataSet();
  CleanupDone = false;

  AnchorBlock = WinInitialize(0);
  HMQ queue = WinCreateMsgQueue(AnchorBlock, 0);
  AtomTable = WinQuerySystemAtomTable();

  // A small private pool for the window title and file-dialog paths.
  DosAllocMem(&ScratchPool, 4096, PAG_READ | PAG_WRITE);
  DosSubSetMem(ScratchPool, DOSSUB_INIT | DOSSUB_SPARSE_OBJ, 4096);

  WinRegisterClass(AnchorBlock, "CLIENT", ClientWindowProc, CS_SIZEREDRAW, 0);
  WinLoadString(AnchorBlock, 0, IDS_TITLE, kTitleChars, TitleBuffer);
  ULONG frameFlags = FCF_STANDARD | FCF_STATUSBAR;
  FrameWindow = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &frameFlags, "CLIENT", TitleBuffer, 0, 0,
                                   ID_MAINWND, &ClientWindow);

  StartView();
  OpenToolsDialog(ClientWindow);
  StartDesktopServices();

  DosCreateThread(&RenderThreadId, RenderThreadMain, 0, 0, 8192);

  QMSG msg{};
  while (WinGetMsg(AnchorBlock, &msg, nullptr, 0, 0)) WinDispatchMsg(AnchorBlock, &msg);

  // Destroying the queue takes down the remaining windows; the client's
  // WM_DESTROY stops the render thread and runs the clean-up.
  WinDestroyMsgQueue(queue);
  WinTerminate(AnchorBlock);
  return 0;
}

void ShutdownCleanup() {
  if (CleanupDone) return;
  CleanupDone = true;
  StopDesktopServices();
  ReaderReleaseImage();
  DosFreeMem(ScratchPool);
  ScratchPool = nullptr;
  WinDestroyWindow(FrameWindow);
  FrameWindow = nullptr;
}
