// The layer's window table: a handle names its window until the window is
// retired, and never again, however often the slot is reused.
#include <gtest/gtest.h>

#include "platform/core/window_rec.h"

TEST(WindowTable, ARetiredHandleNamesNoLaterWindow) {
  WindowRec first, later;
  HWND old = RegisterWindowRec(&first);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(WindowRecOf(old), &first);
  RetireWindowRec(old);
  EXPECT_EQ(WindowRecOf(old), nullptr);

  // More registrations than the table has slots, so every slot is reused.
  for (int i = 0; i < 10000; ++i) {
    HWND h = RegisterWindowRec(&later);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h, old);
    ASSERT_EQ(WindowRecOf(old), nullptr);
    ASSERT_EQ(WindowRecOf(h), &later);
    RetireWindowRec(h);
    ASSERT_EQ(WindowRecOf(h), nullptr);
  }
}

TEST(WindowTable, NullUnknownAndDesktopHandles) {
  EXPECT_EQ(WindowRecOf(nullptr), nullptr);
  EXPECT_EQ(WindowRecOf(HwndFromValue(0x12345678)), nullptr);  // never handed out
  EXPECT_NE(WindowRecOf(HWND_DESKTOP), nullptr);
  RetireWindowRec(HWND_DESKTOP);  // the desktop stays
  EXPECT_NE(WindowRecOf(HWND_DESKTOP), nullptr);
}
