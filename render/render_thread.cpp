// The render thread's routine.
#include "render/render_thread.h"

#include "data/messages.h"
#include "data/shared.h"
#include "platform/core/message_queue.h"
#include "platform/core/presentation_space.h"
#include "platform/core/window.h"
#include "platform/os/threads.h"
#include "render/draw_plot.h"

void RenderThreadMain(ULONG) {
  DosSetPriority(PRTYS_THREAD, PRTYC_IDLETIME, 0, 0);
  HAB hab = WinInitialize(0);
  HMQ queue = WinCreateMsgQueue(hab, 0);
  App.RenderQueue.store(queue);
  App.RenderQueue.notify_all();  // the main thread may be waiting to send UM_QUIT
  HPS hps = WinGetPS(App.ClientWindow);

  QMSG last{};
  last.msg = UM_REDRAW;  // the first turn draws without a request
  for (;;) {
    if (last.msg == UM_QUIT) break;
    // Once the program closes down, the requests still queued are not drawn.
    // A view pass that a newer view request supersedes would only delay
    // the newest picture: the pass of that request draws it.
    const bool superseded = last.msg == UM_VIEW && LONGFROMMP(last.mp1) != ViewSerial.load();
    if ((last.msg == UM_REDRAW || (last.msg == UM_VIEW && !superseded)) && !ClosingDown.load()) {
      DrawPlot(hps);
      PsPresentPS(hps);
    }
    // Sleeps until the next message: an empty queue costs no CPU.
    WinGetMsg(hab, &last, nullptr, 0, 0);
  }

  WinReleasePS(hps);
  App.RenderQueue.store(nullptr);
  WinDestroyMsgQueue(queue);
  WinTerminate(hab);
  DosExit(EXIT_THREAD, 0);
}
