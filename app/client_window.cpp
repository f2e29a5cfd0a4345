// The client window: it hosts the plot but never draws it. Paint, size and
// erase requests become redraw requests for the render thread.
#include <mutex>

#include "app/app.h"
#include "app/view_commands.h"
#include "data/messages.h"
#include "data/shared.h"
#include "files/file_commands.h"
#include "files/import_dialog.h"
#include "platform/core/message_queue.h"
#include "platform/core/presentation_space.h"
#include "platform/core/window.h"
#include "platform/os/threads.h"
#include "render/draw_plot.h"
#include "resources/resources.h"
#include "tools/tool_runs.h"

namespace {

// WM_CHAR of the Esc key.
bool IsEscape(MPARAM mp1, MPARAM mp2) {
  // The key code in mp2 counts only when the flags in mp1 mark a virtual key.
  return (SHORT1FROMMP(mp1) & KC_VIRTUALKEY) != 0 && SHORT2FROMMP(mp2) == VK_ESC;
}

// Stops the load and the tool that run in the background; false when none ran.
bool CancelBackgroundWork() {
  // Read before the cancels, which may end the work and make both queries false. The result
  // decides whether Esc is used up here or passed on as a view key.
  const bool running = BackgroundLoadRunning() || ToolRunning();
  CancelBackgroundLoad();
  CancelTool();
  return running;
}

void PostRedraw() { WinPostQueueMsg(App.RenderQueue.load(), UM_REDRAW, nullptr, nullptr); }

// Rule A: grid and series colours cycle 1..14, skipping the background once.
void CycleSeriesColor(HWND hwnd, int k) {
  WinSetFocus(HWND_DESKTOP, hwnd);
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    // k is 0 for the grid and 1 to 8 for the series. The skip follows the wrap and is not wrapped
    // again: with background 14, colour 13 steps to 14 and then 15, and the next call turns 16
    // into 1.
    ColorTable[k] = ColorTable[k] + 1;
    if (ColorTable[k] >= 15) ColorTable[k] = 1;
    if (ColorTable[k] == BackgroundColor) ColorTable[k] = ColorTable[k] + 1;
  }
  // Repainting reaches the render thread through WM_PAINT, which posts the redraw.
  WinInvalidateRegion(hwnd, nullptr, FALSE);
}

// Rule B: the background cycles 0..14, skipping the grid colour once.
void CycleBackground(HWND hwnd) {
  WinSetFocus(HWND_DESKTOP, hwnd);
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    BackgroundColor = BackgroundColor + 1;
    if (BackgroundColor >= 15) BackgroundColor = 0;
    // Only the grid is compared, so the background may match a series. With grid 0, background 14
    // becomes 15, wraps to 0 and moves on to 1.
    if (BackgroundColor == ColorTable[0]) BackgroundColor = BackgroundColor + 1;
  }
  WinInvalidateRegion(hwnd, nullptr, FALSE);
}

}  // namespace

void OnMenuCommand(HWND hwnd, MPARAM mp1, MPARAM) {
  const USHORT id = SHORT1FROMMP(mp1);
  if (OnViewCommand(hwnd, id)) return;
  if (id == IDM_OPEN) {
    OpenDataFile();
  } else if (id == IDM_IMPORT) {
    ImportDataFile();
  } else if (id == IDM_SAVE) {
    SaveDataFile();
  } else if (id == IDM_EXIT) {
    WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
  } else if (id >= IDM_GRID && id <= IDM_SERIES8) {
    // Needs the ids from IDM_GRID to IDM_SERIES8 to be consecutive, as the difference is the index
    // into ColorTable.
    CycleSeriesColor(hwnd, id - IDM_GRID);
  } else if (id == IDM_BACKGROUND) {
    CycleBackground(hwnd);
  } else {
    OnDesktopCommand(hwnd, id);
  }
}

MRESULT ClientWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE: {
      HPS hps = WinGetPS(hwnd);
      TakeCharMetrics(hps);
      WinReleasePS(hps);
      LastLoadedPath[0] = '\0';
      return nullptr;
    }
    case WM_DESTROY:
      ClosingDown.store(true);
      CancelBackgroundLoad();
      CancelTool();
      // A quit posted before the render thread has its queue would be lost
      // and the wait below would never end.
      if (App.RenderThreadId != 0) App.RenderQueue.wait(nullptr);
      WinPostQueueMsg(App.RenderQueue.load(), UM_QUIT, nullptr, nullptr);
      // ShutdownCleanup frees the file image and the string pool, so the render thread must have
      // ended before it runs.
      DosWaitThread(&App.RenderThreadId, DCWW_WAIT);
      ShutdownCleanup();
      App.ClientWindow = nullptr;
      return nullptr;
    case WM_SIZE: {
      // The braces release the lock before OnPlotChanged runs; std::mutex is not recursive, so a
      // callee taking it again on this thread would deadlock.
      std::lock_guard<std::mutex> guard(SharedDataLock);
      ClientWidth = SHORT1FROMMP(mp2);
      ClientHeight = SHORT2FROMMP(mp2);
    }
      OnPlotChanged(false);
      PostRedraw();
      return nullptr;
    case WM_COMMAND:
      OnMenuCommand(hwnd, mp1, mp2);
      return nullptr;
    case WM_PAINT: {
      // The begin and end pair validates the update region even though nothing is drawn; without
      // it WM_PAINT would keep coming.
      HPS hps = WinBeginPaint(hwnd, nullptr, nullptr);
      PostRedraw();
      WinEndPaint(hps);
      return nullptr;
    }
    case WM_ERASEBACKGROUND:
      WinFillRect(static_cast<HPS>(PVOIDFROMMP(mp1)), static_cast<const RECTL*>(PVOIDFROMMP(mp2)), CLR_WHITE);
      PostRedraw();
      // FALSE says the background is already filled, so the system does not erase it again.
      return MRFROMLONG(FALSE);
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
      WinSetFocus(HWND_DESKTOP, hwnd);
      OnViewMouse(hwnd, msg, mp1, mp2);
      return nullptr;
    case WM_MOUSEMOVE:
    case WM_BUTTON1UP:
    case WM_BUTTON2UP:
    case WM_MOUSEWHEEL:
      return MRFROMLONG(OnViewMouse(hwnd, msg, mp1, mp2) ? TRUE : FALSE);
    case WM_CHAR:
      // Esc is consumed only if a load or tool was running; otherwise OnViewKey gets it.
      if (IsEscape(mp1, mp2) && CancelBackgroundWork()) return MRFROMLONG(TRUE);
      return MRFROMLONG(OnViewKey(hwnd, mp1, mp2) ? TRUE : FALSE);
    case UM_LOADPROGRESS:
    case UM_LOADDONE:
      OnBackgroundLoadMessage(msg, mp1, mp2);
      return nullptr;
    case UM_TOOLPROGRESS:
    case UM_TOOLDONE:
      OnToolMessage(msg, mp1, mp2);
      return nullptr;
    case UM_CANCELWORK:
      // The reply tells a sender whether anything was running to cancel.
      return MRFROMLONG(CancelBackgroundWork() ? TRUE : FALSE);
    case WM_BUTTON1DBLCLK:
      WinSetFocus(HWND_DESKTOP, hwnd);
      WinInvalidateRegion(hwnd, nullptr, FALSE);
      return MRFROMLONG(TRUE);
    case UM_PLOTCHANGED:
      OnPlotChanged(LONGFROMMP(mp1) != 0);
      return nullptr;
    case UM_OPENSTARTUP:
    case UM_FILECHANGED:
    case UM_DROPFILE:
      return OnDesktopMessage(hwnd, msg, mp1, mp2);
    default:
      // WM_CLOSE, which File > Exit posts, has no case above and gets its default handling here.
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}
