// The dispatch of a Tools button to its tool, at once or on a worker.
#include "tools/tool_runs.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "data/messages.h"
#include "data/shared.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/worker_thread.h"
#include "resources/resources.h"
#include "tools/tool_common.h"
#include "tools/tools_dialog.h"
#include "tools/transforms.h"

namespace {

// What a tool may change, as it stood before the tool ran: a tool that
// changes it resets the view, one that was refused or declined does not.
// A tool that keeps the counts tells a change of cells itself
// (ToolChangedCells).
struct ToolMark {
  int rows, series, points, transformed, length;
};

ToolMark MarkBefore() {
  ToolChangedCells = false;
  return ToolMark{RowCount, SeriesCount, PointCount, Transformed, TransformLength};
}

bool CountsChangedSince(const ToolMark& mark) {
  return mark.rows != RowCount || mark.series != SeriesCount || mark.points != PointCount ||
         mark.transformed != Transformed || mark.length != TransformLength;
}

bool ChangedSince(const ToolMark& mark) { return CountsChangedSince(mark) || ToolChangedCells; }

// After a tool that changed the data: the view reset, the window told.
void AfterTool(USHORT id, const ToolMark& mark) {
  if (!ChangedSince(mark)) return;
  ++DataEdits;
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    ResetViewLocked();
    // Deriv, Integ or Splines on a spectrum leave values that are no
    // bins' real parts: their magnitude is their size alone.
    if (Transformed != 0 && id != IDD_FFT && id != IDD_SMOOTH) SpectrumImag.Fill(0.0);
  }
  WinSendMsg(App.ClientWindow, UM_PLOTCHANGED, MPFROMLONG(TRUE), nullptr);
}

bool IsLongTool(USHORT id) { return id == IDD_SPLINES || id == IDD_FFT || id == IDD_IFFT; }

PCSZ ToolName(USHORT id) {
  switch (id) {
    case IDD_SPLINES:
      return "Splines";
    case IDD_FFT:
      return "FFT";
    default:
      return "IFFT";
  }
}

std::unique_ptr<ToolRun> StartRun(USHORT id, ToolOutcome& refusal) {
  switch (id) {
    case IDD_SPLINES:
      return SplinesStart(refusal);
    case IDD_FFT:
      return FftStart(refusal);
    default:
      return IfftStart(refusal);
  }
}

ToolOutcome RunTool(USHORT id) {
  switch (id) {
    case IDD_DERIV:
      DerivCommand();
      break;
    case IDD_INTEG:
      IntegCommand();
      break;
    case IDD_SPLINES:
      return SplinesTool();
    case IDD_FFT:
      return FftTool();
    case IDD_IFFT:
      return IfftTool();
    case IDD_SMOOTH:
      return SmoothTool();
    default:  // "1T Lang", "2T Lang", "Wave" and anything else run nothing
      break;
  }
  return std::nullopt;
}

// The end of a tool that ran: a refusal's box, when `show`, before the
// window hears of any change; then the view and, after FFT, the dialog's
// filter bounds.
void AfterOutcome(USHORT id, const ToolMark& mark, const ToolOutcome& outcome, bool show) {
  if (show) ShowToolRefusal(outcome);
  AfterTool(id, mark);
  if (!outcome && id == IDD_FFT) ShowFilterBounds();
}

// Runs the tool at once.
ToolOutcome RunToolStep(USHORT id, bool show) {
  const ToolMark mark = MarkBefore();
  const ToolOutcome outcome = RunTool(id);
  AfterOutcome(id, mark, outcome, show);
  return outcome;
}

// ---------------------------------------------------------------------------
// The worker
// ---------------------------------------------------------------------------
struct BackgroundTool {
  WorkerThread worker;  // its run's number in the run's messages' mp2
  std::unique_ptr<ToolRun> run;
  std::unique_ptr<ToolProgress> progress;
  USHORT id = 0;
  ToolMark mark{};
  std::uint64_t serial = 0;  // the data's version when the run started
};
BackgroundTool Background;
std::chrono::milliseconds ToolWait{300};

void ShowToolStatus(const char* text) {
  if (HWND bar = WinWindowFromID(App.FrameWindow, FID_STATUSBAR)) WinSetWindowText(bar, text);
}

// Joins the worker and ends its run: committed unless it was cancelled or
// its data were replaced; false when it was not committed or refused.
// `post` asks for the picture (a press's handler
// asks for it itself).
bool EndTool(bool post) {
  Background.worker.Join();
  std::unique_ptr<ToolRun> run = std::move(Background.run);
  const USHORT id = Background.id;
  char text[96];
  if (Background.progress->Cancelled()) {
    std::snprintf(text, sizeof text, "%s cancelled: the data are as they were.", ToolName(id));
    ShowToolStatus(text);
    return false;
  }
  if (CountsChangedSince(Background.mark) || DataTable.Serial() != Background.serial) {
    std::snprintf(text, sizeof text, "%s was not applied: the data changed while it ran.", ToolName(id));
    ShowToolStatus(text);
    return false;
  }
  if (Background.worker.Noted()) ShowToolStatus("");
  const ToolOutcome outcome = run->Commit();
  AfterOutcome(id, Background.mark, outcome, true);
  if (post) WinPostQueueMsg(App.RenderQueue.load(), UM_REDRAW, nullptr, nullptr);
  return !outcome;
}

void StartInBackground(USHORT id, std::unique_ptr<ToolRun> run) {
  Background.run = std::move(run);
  Background.progress = std::make_unique<ToolProgress>();
  Background.id = id;
  Background.mark = MarkBefore();
  Background.serial = DataTable.Serial();
  const HWND window = App.ClientWindow;
  ToolProgress* progress = Background.progress.get();
  Background.worker.Start(
      [window, progress](ULONG number) {
        progress->stepped = [window, number, progress] {
          const int percent = progress->Percent();
          if (Background.worker.NoteProgress(percent))
            WinPostMsg(window, UM_TOOLPROGRESS, MPFROMLONG(percent), MPFROMLONG(number));
        };
        Background.run->Compute(*progress);
      },
      [window](ULONG number) { WinPostMsg(window, UM_TOOLDONE, nullptr, MPFROMLONG(number)); });
}

// A run still out ends first: committed once it is done.
void FinishTool() {
  if (Background.worker.Running()) EndTool(false);
}

}  // namespace

bool RunToolCommand(USHORT id) {
  FinishTool();
  if (!IsLongTool(id) || App.ClientWindow == nullptr) return !RunToolStep(id, true);
  ToolOutcome refusal;
  std::unique_ptr<ToolRun> run = StartRun(id, refusal);
  if (run == nullptr) {
    ShowToolRefusal(refusal);
    return false;
  }
  StartInBackground(id, std::move(run));
  if (Background.worker.WaitDone(ToolWait)) return EndTool(false);
  char text[64];
  std::snprintf(text, sizeof text, "Running %s... (Esc cancels)", ToolName(id));
  ShowToolStatus(text);
  return true;
}

ToolOutcome RunToolSilently(USHORT id) {
  FinishTool();
  return RunToolStep(id, false);
}

bool ToolRunning() { return Background.worker.Running(); }

void CancelTool() {
  if (!Background.worker.Running()) return;
  Background.progress->Cancel();
  EndTool(false);
}

void OnToolMessage(ULONG msg, MPARAM mp1, MPARAM mp2) {
  // A message of a run that has ended, or was cancelled, goes nowhere.
  if (!Background.worker.Running() || LONGFROMMP(mp2) != Background.worker.Number()) return;
  if (msg == UM_TOOLDONE) {
    EndTool(true);
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%s: %ld%% (Esc cancels)", ToolName(Background.id),
                static_cast<long>(LONGFROMMP(mp1)));
  ShowToolStatus(text);
}

void SetToolWait(int milliseconds) { ToolWait = std::chrono::milliseconds(milliseconds); }
