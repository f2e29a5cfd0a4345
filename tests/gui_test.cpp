// The program in-process on the offscreen platform: start-up, the client
// window's messages, the Colors menu and the ways the program ends.
#include <gtest/gtest.h>

#include <mutex>

#include "app/app.h"
#include "data/shared.h"
#include "platform/main_loop.h"
#include "platform/message_queue.h"
#include "platform/window.h"
#include "resources/resources.h"

namespace {

// Runs the whole program; `during` runs from its message loop once the
// start-up is complete.
int RunProgram(std::function<void()> during) {
  ResetSharedState();
  PostToMainThread(std::move(during));
  return TessaryMain();
}

void Command(USHORT id) { WinSendMsg(ClientWindow, WM_COMMAND, MPFROMLONG(id), MPFROM2SHORT(CMDSRC_MENU, 0)); }

}  // namespace

struct EndCase {
  const char* name;
  std::function<void()> end;
};

class ProgramEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgramEnds, StopsTheRenderThreadAndCleansUpOnce) {
  HWND frame = nullptr;
  bool sawStartup = false;
  const int status = RunProgram([&] {
    frame = FrameWindow;
    char title[64] = {};
    WinQueryWindowText(FrameWindow, sizeof title, title);
    sawStartup = ClientWindow != nullptr && std::string(title) == "Tessary" && ScratchPool != nullptr &&
                 RenderThreadId != 0 && ClientWidth > 0 && ClientHeight > 0 && CharHeight > 0;
    GetParam().end();
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(sawStartup);
  EXPECT_EQ(RenderQueue.load(), nullptr);
  EXPECT_EQ(ScratchPool, nullptr);
  EXPECT_FALSE(WinIsWindow(0, frame));
  EXPECT_FALSE(WinIsWindow(0, ClientWindow));
}

INSTANTIATE_TEST_SUITE_P(
    Gui, ProgramEnds,
    ::testing::Values(
        EndCase{"F3",
                [] {
                  WinPostMsg(ClientWindow, WM_COMMAND, MPFROMLONG(IDM_EXIT), MPFROM2SHORT(CMDSRC_ACCELERATOR, 0));
                }},
        EndCase{"Exit", [] { Command(IDM_EXIT); }},
        EndCase{"CloseButton", [] { WinPostMsg(FrameWindow, WM_SYSCOMMAND, MPFROMLONG(SC_CLOSE), nullptr); }},
        EndCase{"WhilePassesQueued",
                [] {
                  for (int i = 0; i < 50; ++i) WinInvalidateRegion(ClientWindow, nullptr, FALSE);
                  for (int i = 0; i < 20; ++i) WinPostQueueMsg(RenderQueue.load(), WM_USER + 2, nullptr, nullptr);
                  Command(IDM_EXIT);
                }}),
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
  for (unsigned id : {0u, 1u, 2u, 3u, 4u, 5u, 9u, 23u, 100u, 0xFFFFu}) OnMenuCommand(nullptr, MPFROMLONG(id), nullptr);
  for (int i = 0; i < kColumns; ++i) EXPECT_EQ(ColorTable[i], i + 1);
  EXPECT_EQ(BackgroundColor, 8);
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
