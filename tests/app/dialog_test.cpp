// The Tools dialog on the real layer: its template, its placement, and one
// redraw request for every message its procedure handles.
#include "platform/core/dialog.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "data/messages.h"
#include "data/shared.h"
#include "platform/core/message_queue.h"
#include "platform/core/queue_rec.h"
#include "platform/core/resources.h"
#include "platform/core/window.h"
#include "resources/resources.h"
#include "tools/tools_dialog.h"

namespace {

// Adds nothing to the default handling, so the owner window makes no redraw request of its own
// that could mix with the counts taken for the dialog.
MRESULT PlainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A window with a Tools dialog over it, and a queue standing in for the
// render thread's so that the test can count redraw requests.
class ToolsDialogTest : public ::testing::Test {
 protected:
  // The shared data are reset and loaded before the dialog opens, and App.RenderQueue is set
  // before any window exists. The final Pump and Clear finish the start-up, so each test begins
  // with a redraw count of zero.
  void SetUp() override {
    ResetSharedState();
    LoadDefaultDataSet();
    hab_ = WinInitialize(0);
    queue_ = WinCreateMsgQueue(hab_, 0);
    // A thread has one message queue of its own and the main thread already has queue_, so a
    // short-lived second thread creates this one. The join guarantees that redraws_ is written
    // before the next line reads it.
    std::thread([this] { redraws_ = WinCreateMsgQueue(0, 0); }).join();
    App.RenderQueue.store(redraws_);
    WinRegisterClass(hab_, "PLAIN", PlainProc, CS_SIZEREDRAW, 0);
    // The three flags taken out would make the frame load a menu, an accelerator table and an icon
    // under the resource id passed below.
    ULONG flags = FCF_STANDARD & ~(FCF_MENU | FCF_ACCELTABLE | FCF_ICON);
    App.FrameWindow =
        WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "PLAIN", "Owner", 0, 0, 1, &App.ClientWindow);
    OpenToolsDialog(App.ClientWindow);
    Pump();
    Clear();
  }

  // App.RenderQueue is emptied first, so that nothing finds the queue through it once redraws_ is
  // deleted. The thread that created redraws_ has ended, so the fixture frees it directly.
  void TearDown() override {
    App.RenderQueue.store(nullptr);
    WinDestroyMsgQueue(queue_);
    delete redraws_;
    WinTerminate(hab_);
    App.ToolsDialog = App.FrameWindow = App.ClientWindow = nullptr;
  }

  // Dispatches everything that is waiting on the main queue.
  void Pump() {
    QMSG msg{};
    // The bound of 1000 ends the loop even if handling a message keeps posting new ones.
    for (int i = 0; i < 1000 && WinPeekMsg(hab_, &msg, nullptr, 0, 0, PM_REMOVE); ++i)
      WinDispatchMsg(hab_, &msg);
  }

  // Counts under the queue's own lock and leaves the messages in place, so the number keeps
  // growing until Clear is called.
  std::size_t Redraws() {
    std::lock_guard<std::mutex> guard(redraws_->lock);
    std::size_t n = 0;
    for (const QMSG& m : redraws_->messages) n += m.msg == UM_REDRAW ? 1 : 0;
    return n;
  }

  void Clear() {
    std::lock_guard<std::mutex> guard(redraws_->lock);
    redraws_->messages.clear();
  }

  HAB hab_ = 0;
  HMQ queue_ = nullptr;
  HMQ redraws_ = nullptr;
};

TEST_F(ToolsDialogTest, ControlsFollowTheTemplate) {
  ASSERT_NE(App.ToolsDialog, nullptr);
  char text[64] = {};
  WinQueryWindowText(App.ToolsDialog, sizeof text, text);
  EXPECT_STREQ(text, "Tools");

  const DlgTemplate* tpl = FindDialog(0, IDD_TOOLS);
  ASSERT_NE(tpl, nullptr);
  std::vector<HWND> tabStops;
  for (std::size_t i = 0; i < tpl->count; ++i) {
    const DlgItemTemplate& item = tpl->items[i];
    SCOPED_TRACE(item.id);
    HWND control = WinWindowFromID(App.ToolsDialog, item.id);
    ASSERT_NE(control, nullptr);
    WinQueryWindowText(control, sizeof text, text);
    EXPECT_STREQ(text, item.text);
    SWP pos{};
    ASSERT_TRUE(WinQueryWindowPos(control, &pos));
    // Position and size go through one call; the size can be mapped like a point because the
    // conversion is a plain scaling. FALSE selects window to dialog units, and whole-number
    // rounding on the way explains the tolerance of 1 below.
    POINTL units[2] = {{pos.x, pos.y}, {pos.cx, pos.cy}};
    WinMapDlgPoints(App.ToolsDialog, units, 2, FALSE);
    EXPECT_NEAR(units[0].x, item.x, 1);
    EXPECT_NEAR(units[0].y, item.y, 1);
    EXPECT_NEAR(units[1].x, item.cx, 1);
    EXPECT_NEAR(units[1].y, item.cy, 1);
    if ((item.style & WS_TABSTOP) != 0) tabStops.push_back(control);
  }
  // Tab visits the tab stops in template order and wraps around.
  HWND at = WinEnumDlgItem(App.ToolsDialog, nullptr, EDI_FIRSTTABITEM);
  for (HWND expected : tabStops) {
    EXPECT_EQ(at, expected);
    at = WinEnumDlgItem(App.ToolsDialog, at, EDI_NEXTTABITEM);
  }
  // After the last stop the enumeration must be back at the first: with stops A, B, C the loop
  // sees A, B, C and leaves A in `at`.
  EXPECT_EQ(at, tabStops.front());

  SWP dialog{};
  WinQueryWindowPos(App.ToolsDialog, &dialog);
  POINTL size[1] = {{dialog.cx, dialog.cy}};
  WinMapDlgPoints(App.ToolsDialog, size, 1, FALSE);
  // The template size is the dialog's inside; a window frame may add a border.
  EXPECT_GE(size[0].x, tpl->cx - 1);
  EXPECT_LE(size[0].x, tpl->cx + 4);
  // The height has a lower bound alone, so a frame that adds height still passes.
  EXPECT_GE(size[0].y, tpl->cy - 1);
}

TEST_F(ToolsDialogTest, PlacedAtTheClientsLowerLeftCornerWithFocusBack) {
  // Window coordinates start at the lower left, so the client's own (0, 0) is the corner wanted;
  // it is mapped to the desktop to be compared with the dialog's position.
  POINTL corner{0, 0};
  WinMapWindowPoints(App.ClientWindow, HWND_DESKTOP, &corner, 1);
  SWP dialog{};
  WinQueryWindowPos(App.ToolsDialog, &dialog);
  EXPECT_EQ(dialog.x, corner.x);
  EXPECT_EQ(dialog.y, corner.y);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), App.ClientWindow);
}

TEST_F(ToolsDialogTest, OneRedrawPerHandledMessage) {
  struct Case {
    const char* what;
    ULONG msg;
    MPARAM mp1;
    std::size_t redraws;
  };
  // A command with an unknown id still counts as handled and gives one request, whereas a message
  // that the procedure passes over gives none.
  const Case cases[] = {
      {"1T Lang", WM_COMMAND, MPFROMLONG(IDD_1TLANG), 1},
      {"2T Lang", WM_COMMAND, MPFROMLONG(IDD_2TLANG), 1},
      {"Wave", WM_COMMAND, MPFROMLONG(IDD_WAVE), 1},
      {"unknown command", WM_COMMAND, MPFROMLONG(999), 1},
      {"Esc", WM_COMMAND, MPFROMLONG(DID_CANCEL), 1},
      {"spin arrow", WM_CONTROL, MPFROM2SHORT(IDD_LOWFREQ, SPBN_UPARROW), 1},
      {"spin change", WM_CONTROL, MPFROM2SHORT(IDD_HIFREQ, SPBN_CHANGE), 1},
      {"box focus", WM_CONTROL, MPFROM2SHORT(IDD_YLOG, 5), 1},
      {"placement", UM_PLACE, nullptr, 1},
      {"unhandled", WM_USER + 77, nullptr, 0},
      {"unhandled paint", WM_PAINT, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    // Sent, not posted, so the procedure has finished before the count is taken, and no Pump is
    // needed.
    WinSendMsg(App.ToolsDialog, c.msg, c.mp1, nullptr);
    EXPECT_EQ(Redraws(), c.redraws);
  }
  // The Esc case above sent DID_CANCEL, which default dialog handling answers by dismissing the
  // dialog; here the window must survive it.
  EXPECT_TRUE(WinIsWindow(hab_, App.ToolsDialog));
  EXPECT_EQ(RowCount, 2048);
}

TEST_F(ToolsDialogTest, BoxesAndTheirVariablesStayEqual) {
  struct Box {
    USHORT id;
    int* variable;
  };
  for (const Box& box : {Box{IDD_YLOG, &YLog}, Box{IDD_LINEAR, &LinearSmoothing},
                         Box{IDD_SCALEEACH, &ScaleEachCol}, Box{IDD_SINGLECOL, &ReadSingleCol}}) {
    SCOPED_TRACE(box.id);
    // The first click checks the box and the second clears it, so the variable is compared in both
    // states.
    for (int click = 1; click <= 2; ++click) {
      Clear();
      WinSendDlgItemMsg(App.ToolsDialog, box.id, BM_CLICK, nullptr, nullptr);
      Pump();
      const ULONG checked =
          LONGFROMMR(WinSendDlgItemMsg(App.ToolsDialog, box.id, BM_QUERYCHECK, nullptr, nullptr));
      EXPECT_EQ(checked, click == 1 ? 1u : 0u);
      EXPECT_EQ(*box.variable, static_cast<int>(checked));
      EXPECT_EQ(Redraws(), 1u);
    }
  }
}

TEST_F(ToolsDialogTest, SpinButtonsReachTheirVariablesAtTheEndOfASpin) {
  // The upper limit comes first and the lower second, giving a range of 0 to 10.
  WinSendDlgItemMsg(App.ToolsDialog, IDD_LOWFREQ, SPBM_SETLIMITS, MPFROMLONG(10), MPFROMLONG(0));
  WinSendDlgItemMsg(App.ToolsDialog, IDD_LOWFREQ, SPBM_SETCURRENTVALUE, MPFROMLONG(4), nullptr);
  Pump();
  EXPECT_EQ(LowFreq, 0) << "setting a value is not the end of a spin";
  // Starting from 4, the presses give 5, 6 and 7, which stay inside the limit of 10.
  for (int press = 1; press <= 3; ++press) {
    Clear();
    WinSendDlgItemMsg(App.ToolsDialog, IDD_LOWFREQ, SPBM_SPINUP, MPFROMLONG(1), nullptr);
    Pump();
    EXPECT_EQ(LowFreq, 4 + press);
    EXPECT_EQ(Redraws(), 3u) << "arrow, change and end of spin";
  }
  // Starts at a value outside the limits, so a query that writes nothing cannot pass for the
  // expected 10.
  int value = -1;
  WinSendDlgItemMsg(App.ToolsDialog, IDD_LOWFREQ, SPBM_SETCURRENTVALUE, MPFROMLONG(50), nullptr);
  WinSendDlgItemMsg(App.ToolsDialog, IDD_LOWFREQ, SPBM_QUERYVALUE, MPFROMP(&value), nullptr);
  EXPECT_EQ(value, 10) << "held to the limits";
}

}  // namespace

// ---------------------------------------------------------------------------
// The filter's spin buttons after FFT, through the real controls
// ---------------------------------------------------------------------------
namespace {

// Returns -1 if the query writes nothing. The null last parameter asks for the number, while
// SpinShown passes a buffer size there to get the text.
int SpinValue(USHORT id) {
  int v = -1;
  WinSendDlgItemMsg(App.ToolsDialog, id, SPBM_QUERYVALUE, MPFROMP(&v), nullptr);
  return v;
}

// The text the spin button's field shows.
std::string SpinShown(USHORT id) {
  char text[32] = "?";
  WinSendDlgItemMsg(App.ToolsDialog, id, SPBM_QUERYVALUE, MPFROMP(text), MPFROM2SHORT(sizeof text, 0));
  return text;
}

// The command is sent, so its handling is complete on return and the callers can read the results
// at once.
void PressFft() {
  WinSendMsg(App.ToolsDialog, WM_COMMAND, MPFROMLONG(IDD_FFT), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
}

}  // namespace

TEST_F(ToolsDialogTest, FftSetsSpinValuesAndLimits) {
  PressFft();
  // Sets a value and returns what the button kept of it. The cast passes -5 as a large unsigned
  // number, which the control must read as negative again to hold it to 0.
  auto clampedTo = [](USHORT id, int wanted) {
    WinSendDlgItemMsg(App.ToolsDialog, id, SPBM_SETCURRENTVALUE, MPFROMLONG(static_cast<ULONG>(wanted)),
                      nullptr);
    return SpinValue(id);
  };
  EXPECT_EQ(SpinValue(IDD_LOWFREQ), 409);
  EXPECT_EQ(SpinValue(IDD_HIFREQ), 1024);
  EXPECT_EQ(SpinValue(IDD_THRESHOLD), 0);
  for (USHORT id : {IDD_LOWFREQ, IDD_HIFREQ, IDD_THRESHOLD}) EXPECT_EQ(clampedTo(id, -5), 0) << id;
  EXPECT_EQ(clampedTo(IDD_LOWFREQ, 99999), 1024);
  EXPECT_EQ(clampedTo(IDD_HIFREQ, 99999), 1024);
  EXPECT_EQ(clampedTo(IDD_THRESHOLD, 99999), 1);
}

// Large data give a Threshold of nine digits and a limit of ten (the
// unscaled sum of the series, held to the int range): the field shows
// every value whole, after a spin too.
TEST_F(ToolsDialogTest, ThresholdFieldShowsTheValueItHolds) {
  {
    // The inner block releases the lock before PressFft, whose handling may need the same data.
    std::lock_guard<std::mutex> guard(SharedDataLock);
    // The 2048 values average a little over 1e6 and add up to about 2.153e9, just above INT_MAX
    // (2147483647), so this series reaches the int range limit.
    for (int r = 0; r < 2048; ++r) DataTable[1][r] = 1e6 * (1.0 + std::sin(0.01 * r));
  }
  PressFft();
  // Stops the test here on a mismatch, because the checks below build on this exact number.
  ASSERT_EQ(Threshold, 171367001);
  EXPECT_EQ(SpinValue(IDD_THRESHOLD), 171367001);
  EXPECT_EQ(SpinShown(IDD_THRESHOLD), "171367001");
  WinSendDlgItemMsg(App.ToolsDialog, IDD_THRESHOLD, SPBM_SPINUP, MPFROMLONG(1), nullptr);
  EXPECT_EQ(SpinValue(IDD_THRESHOLD), 171367002);
  EXPECT_EQ(SpinShown(IDD_THRESHOLD), "171367002");
  // INT_MAX is the limit itself, so it is kept unchanged and tests the longest text, ten digits.
  WinSendDlgItemMsg(App.ToolsDialog, IDD_THRESHOLD, SPBM_SETCURRENTVALUE, MPFROMLONG(INT_MAX), nullptr);
  EXPECT_EQ(SpinShown(IDD_THRESHOLD), "2147483647");
  // The bands keep their limit of 8 characters, which their values never fill.
  EXPECT_EQ(SpinShown(IDD_HIFREQ), "1024");
}
