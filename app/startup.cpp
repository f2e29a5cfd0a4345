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

  App.AnchorBlock = WinInitialize(0);
  HMQ queue = WinCreateMsgQueue(App.AnchorBlock, 0);
  App.AtomTable = WinQuerySystemAtomTable();

  // A small private pool for the window title and file-dialog paths.
  DosAllocMem(&App.ScratchPool, 4096, PAG_READ | PAG_WRITE);
  DosSubSetMem(App.ScratchPool, DOSSUB_INIT | DOSSUB_SPARSE_OBJ, 4096);

  WinRegisterClass(App.AnchorBlock, "CLIENT", ClientWindowProc, CS_SIZEREDRAW, 0);
  WinLoadString(App.AnchorBlock, 0, IDS_TITLE, kTitleChars, App.TitleBuffer);
  ULONG frameFlags = FCF_STANDARD | FCF_STATUSBAR;
  App.FrameWindow = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &frameFlags, "CLIENT", App.TitleBuffer, 0, 0,
                                       ID_MAINWND, &App.ClientWindow);

  StartView();
  OpenToolsDialog(App.ClientWindow);
  StartDesktopServices();

  DosCreateThread(&App.RenderThreadId, RenderThreadMain, 0, 0, 8192);

  QMSG msg{};
  while (WinGetMsg(App.AnchorBlock, &msg, nullptr, 0, 0)) WinDispatchMsg(App.AnchorBlock, &msg);

  // Destroying the queue takes down the remaining windows; the client's
  // WM_DESTROY stops the render thread and runs the clean-up.
  WinDestroyMsgQueue(queue);
  WinTerminate(App.AnchorBlock);
  return 0;
}

void ShutdownCleanup() {
  if (CleanupDone) return;
  CleanupDone = true;
  StopDesktopServices();
  ReaderReleaseImage();
  DosFreeMem(App.ScratchPool);
  App.ScratchPool = nullptr;
  WinDestroyWindow(App.FrameWindow);
  App.FrameWindow = nullptr;
}
