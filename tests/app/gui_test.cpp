// The program in-process on the offscreen platform: start-up, the client
// window's messages, the Colors menu and the ways the program ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "data/messages.h"
#include "data/shared.h"
#include "platform/core/hooks.h"
#include "platform/core/main_loop.h"
#include "platform/core/message_box.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "resources/resources.h"

namespace {

// Runs the whole program; `during` runs from its message loop once the
// start-up is complete.
int RunProgram(std::function<void()> during) {
  ResetSharedState();
  // Posted again from inside the loop, so that it runs after what start-up
  // itself posted (the dialog's placement).
  PostToMainThread([during = std::move(during)] { PostToMainThread(during); });
  return TessaryMain();
}

// The messages of the program's life that the order depends on, as
// "window message" lines, each WM_SIZE only once.
std::vector<std::string> Sequence;

// Windows are named by class and id, which they have from their first
// message on, whatever the program's handle variables hold.
std::string NameOf(HWND hwnd) {
  char name[32] = {};
  WinQueryClassName(hwnd, sizeof name, name);
  const std::string cls = name;
  if (cls == "CLIENT") return "client";
  if (cls == "#1") return WinQueryWindowUShort(hwnd, QWS_ID) == IDD_TOOLS ? "tools" : "frame";
  return "";
}

void Record(HWND hwnd, ULONG msg) {
  const std::string who = NameOf(hwnd);
  std::string what;
  switch (msg) {
    case WM_CREATE:
      what = "WM_CREATE";
      break;
    case WM_SIZE:
      what = "WM_SIZE";
      break;
    case WM_INITDLG:
      what = "WM_INITDLG";
      break;
    case WM_COMMAND:
      what = "WM_COMMAND";
      break;
    case WM_SYSCOMMAND:
      what = "WM_SYSCOMMAND";
      break;
    case WM_CLOSE:
      what = "WM_CLOSE";
      break;
    case WM_DESTROY:
      // The render thread still runs when the client is destroyed, and has
      // ended (its queue gone) before the dialog is.
      what =
          std::string("WM_DESTROY") + (App.RenderQueue.load() != nullptr ? " (render thread running)" : "");
      break;
    case UM_PLACE:
      what = who == "tools" ? "UM_PLACE" : "";
      break;
    default:
      break;
  }
  if (what.empty() || who.empty()) return;
  const std::string line = who + " " + what;
  if (msg == WM_SIZE && std::find(Sequence.begin(), Sequence.end(), line) != Sequence.end()) return;
  Sequence.push_back(line);
}

void SendHook(HAB, SMHSTRUCT* m, BOOL) { Record(m->hwnd, m->msg); }
BOOL InputHook(HAB, QMSG* m, ULONG) {
  Record(m->hwnd, m->msg);
  return FALSE;
}

void Command(USHORT id) {
  WinSendMsg(App.ClientWindow, WM_COMMAND, MPFROMLONG(id), MPFROM2SHORT(CMDSRC_MENU, 0));
}

}  // namespace

struct EndCase {
  const char* name;
  std::function<void()> end;
  std::vector<std::string> ending;  // the sequence from the first message of the end on
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ProgramEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgramEnds, StopsTheRenderThreadAndCleansUpOnce) {
  // Handles of the earlier runs in this process, whose records the new
  // windows may reuse: none of them may name a window of this run.
  static std::vector<HWND> earlier;
  HWND frame = nullptr, client = nullptr, tools = nullptr;
  bool sawStartup = false, earlierGone = true;
  Sequence.clear();
  WinSetHook(0, nullptr, HK_SENDMSG, reinterpret_cast<PVOID>(SendHook), 0);
  WinSetHook(0, nullptr, HK_INPUT, reinterpret_cast<PVOID>(InputHook), 0);
  const int status = RunProgram([&] {
    // The render thread runs at idle priority and may not have its queue
    // yet on a busy machine; the expected sequence has it running.
    App.RenderQueue.wait(nullptr);
    frame = App.FrameWindow;
    client = App.ClientWindow;
    tools = App.ToolsDialog;
    for (HWND old : earlier) earlierGone = earlierGone && !WinIsWindow(0, old);
    char title[64] = {};
    WinQueryWindowText(App.FrameWindow, sizeof title, title);
    sawStartup = App.ClientWindow != nullptr && std::string(title) == "Tessary" &&
                 App.ScratchPool != nullptr && App.RenderThreadId != 0 && ClientWidth > 0 &&
                 ClientHeight > 0 && CharHeight > 0;
    GetParam().end();
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(sawStartup);
  EXPECT_TRUE(earlierGone);
  earlier.insert(earlier.end(), {frame, client, tools});
  EXPECT_EQ(App.RenderQueue.load(), nullptr);
  EXPECT_EQ(App.ScratchPool, nullptr);
  for (HWND gone : {frame, client, tools}) EXPECT_FALSE(WinIsWindow(0, gone));
  // The program's handles do not outlive their windows.
  EXPECT_EQ(App.FrameWindow, nullptr);
  EXPECT_EQ(App.ClientWindow, nullptr);
  EXPECT_EQ(App.ToolsDialog, nullptr);
  WinReleaseHook(0, nullptr, HK_SENDMSG, reinterpret_cast<PVOID>(SendHook), 0);
  WinReleaseHook(0, nullptr, HK_INPUT, reinterpret_cast<PVOID>(InputHook), 0);

  std::vector<std::string> expected = {"client WM_CREATE", "client WM_SIZE", "tools WM_INITDLG",
                                       "tools UM_PLACE"};
  expected.insert(expected.end(), GetParam().ending.begin(), GetParam().ending.end());
  expected.insert(expected.end(), {"frame WM_DESTROY (render thread running)",
                                   "client WM_DESTROY (render thread running)", "tools WM_DESTROY"});
  EXPECT_EQ(Sequence, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Gui, ProgramEnds,
    ::testing::Values(EndCase{"F3",
                              [] {
                                WinPostMsg(App.ClientWindow, WM_COMMAND, MPFROMLONG(IDM_EXIT),
                                           MPFROM2SHORT(CMDSRC_ACCELERATOR, 0));
                              },
                              {"client WM_COMMAND", "client WM_CLOSE"}},
                      EndCase{"Exit", [] { Command(IDM_EXIT); }, {"client WM_COMMAND", "client WM_CLOSE"}},
                      EndCase{
                          "CloseButton",
                          [] { WinPostMsg(App.FrameWindow, WM_SYSCOMMAND, MPFROMLONG(SC_CLOSE), nullptr); },
                          {"frame WM_SYSCOMMAND", "client WM_CLOSE"}},
                      EndCase{"WhilePassesQueued",
                              [] {
                                for (int i = 0; i < 50; ++i)
                                  WinInvalidateRegion(App.ClientWindow, nullptr, FALSE);
                                for (int i = 0; i < 20; ++i)
                                  WinPostQueueMsg(App.RenderQueue.load(), WM_USER + 2, nullptr, nullptr);
                                Command(IDM_EXIT);
                              },
                              {"client WM_COMMAND", "client WM_CLOSE"}}),
    [](const auto& param) { return std::string(param.param.name); });

// Rules A and B of the Colors menu, from a given state.
struct ColorCase {
  USHORT id;
  int before;      // the entry that cycles (grid/series colour or background)
  int grid;        // ColorTable[0] when the background cycles
  int background;  // BackgroundColor when a colour cycles
  int after;
};

class ColorsMenu : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorsMenu, CyclesByTheRules) {
  const ColorCase c = GetParam();
  ResetSharedState();
  LoadDefaultDataSet();
  if (c.id == IDM_BACKGROUND) {
    ColorTable[0] = c.grid;
    BackgroundColor = c.before;
  } else {
    ColorTable[c.id - IDM_GRID] = c.before;
    BackgroundColor = c.background;
  }
  OnMenuCommand(nullptr, MPFROMLONG(c.id), nullptr);
  EXPECT_EQ(c.id == IDM_BACKGROUND ? BackgroundColor : ColorTable[c.id - IDM_GRID], c.after);
}

INSTANTIATE_TEST_SUITE_P(Rules, ColorsMenu,
                         ::testing::Values(ColorCase{20, 8, 0, 8, 9},     // 7th series becomes visible
                                           ColorCase{19, 7, 0, 8, 9},     // skips the background
                                           ColorCase{13, 13, 0, 14, 15},  // grid skips to 15
                                           ColorCase{13, 15, 0, 14, 1},   // 15 wraps to 1
                                           ColorCase{13, 15, 0, 1, 2},    // wraps, then skips
                                           ColorCase{14, 14, 0, 8, 1},    // 15 or more wraps
                                           ColorCase{21, 1, 0, 8, 2},     // 8th series
                                           ColorCase{22, 14, 1, 0, 0},    // background wraps to 0
                                           ColorCase{22, 7, 8, 0, 9},     // skips the grid
                                           ColorCase{22, 13, 14, 0, 15},  // skip gives 15
                                           ColorCase{22, 8, 1, 0, 9}));

TEST(ColorsMenu, OtherIdsDoNothing) {
  ResetSharedState();
  LoadDefaultDataSet();
  for (unsigned id : {0u, 1u, 2u, 3u, 4u, 5u, 9u, 23u, 100u, 0xFFFFu})
    OnMenuCommand(nullptr, MPFROMLONG(id), nullptr);
  for (int i = 0; i < kColumns; ++i) EXPECT_EQ(ColorTable[i], i + 1);
  EXPECT_EQ(BackgroundColor, 8);
}

// The toolkit takes on the user's locale; numbers keep their decimal point
// (labels, data files) whatever its LC_NUMERIC says.
TEST(Program, FormatsNumbersWithADecimalPointInAnyLocale) {
  setenv("LC_ALL", "C.UTF-8", 1);
  std::setlocale(LC_ALL, "");
  std::string numeric;
  char label[32] = "";
  const int status = RunProgram([&] {
    numeric = std::setlocale(LC_NUMERIC, nullptr);
    std::snprintf(label, sizeof label, "%4.3f", 0.5);
    Command(IDM_EXIT);
  });
  unsetenv("LC_ALL");
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(numeric, "C");
  EXPECT_STREQ(label, "0.500");
}

TEST(ColorsMenu, HundredsOfPressesWhileRunning) {
  const int status = RunProgram([] {
    for (int i = 0; i < 300; ++i) Command(static_cast<USHORT>(IDM_GRID + i % 10));
    Command(IDM_EXIT);
  });
  EXPECT_EQ(status, 0);
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(ColorTable[i] >= 1 && ColorTable[i] <= 15);
  EXPECT_TRUE(BackgroundColor >= 0 && BackgroundColor <= 15);
}

// A modal box's nested loop dispatches the main queue in posting order,
// including messages the main loop had already taken from the toolkit; a
// WM_QUIT posted meanwhile ends the main loop only after all of them.
namespace {

constexpr ULONG kProbeFirst = WM_USER + 40;
std::vector<int> ProbeOrder;

MRESULT ProbeProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg < kProbeFirst || msg > kProbeFirst + 2) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  const int n = static_cast<int>(msg - kProbeFirst);
  ProbeOrder.push_back(n);
  if (n == 0) {
    WinPostMsg(hwnd, kProbeFirst + 2, nullptr, nullptr);
    WinMessageBox(HWND_DESKTOP, hwnd, "text", "title", 0, MB_OK);
  }
  if (n == 2) WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
  return nullptr;
}

class NestedLoopHost : public DialogHost {
 public:
  ULONG MessageBox(HWND, PCSZ, PCSZ, ULONG) override {
    RunNestedLoop([] { return ProbeOrder.size() >= 3; }, 10000);
    return MBID_OK;
  }
  void FileDialog(HWND, FILEDLG*) override {}
};

}  // namespace

TEST(MainQueue, ABoxKeepsThePostingOrderAndAQuitWaitsForTheMainLoop) {
  ProbeOrder.clear();
  NestedLoopHost host;
  DialogHost* previous = SetDialogHost(&host);
  const int status = RunProgram([] {
    WinRegisterClass(0, "Probe", ProbeProc, 0, 0);
    ULONG flags = FCF_TITLEBAR;
    HWND probe = nullptr;
    WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Probe", "Probe", 0, 0, 0, &probe);
    // Taken from the toolkit together by the main loop's next wait.
    WinPostMsg(probe, kProbeFirst, nullptr, nullptr);
    WinPostMsg(probe, kProbeFirst + 1, nullptr, nullptr);
  });
  SetDialogHost(previous);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ProbeOrder, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(App.RenderQueue.load(), nullptr);
}
