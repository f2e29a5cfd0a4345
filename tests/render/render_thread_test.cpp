// The render thread's protocol: a pass at start without a request, one pass
// per UM_REDRAW in arrival order, UM_QUIT after the passes before it, other
// messages ignored. The thread draws for a plain window record whose sink
// counts the finished images and can hold a pass inside its hand-over.
#include "render/render_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "data/messages.h"
#include "data/shared.h"
#include "platform/core/message_queue.h"
#include "platform/core/window_rec.h"
#include "platform/os/threads.h"

namespace {

constexpr auto kPatience = std::chrono::seconds(60);  // the thread runs at idle priority

// Counts presented passes; while held, a pass waits inside Present.
class CountingSink : public PresentSink {
 public:
  void Present(PsImage& image) override {
    std::unique_lock<std::mutex> lock(lock_);
    ++started_;
    width_ = image.width;
    height_ = image.height;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    ++finished_;
    changed_.notify_all();
  }

  void Hold() {
    std::lock_guard<std::mutex> lock(lock_);
    held_ = true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(lock_);
    held_ = false;
    changed_.notify_all();
  }

  // Waits until `n` passes have entered (or finished) the hand-over.
  bool WaitStarted(int n) {
    return WaitFor([&] { return started_ >= n; });
  }
  bool WaitFinished(int n) {
    return WaitFor([&] { return finished_ >= n; });
  }

  int Started() {
    std::lock_guard<std::mutex> lock(lock_);
    return started_;
  }
  int Finished() {
    std::lock_guard<std::mutex> lock(lock_);
    return finished_;
  }
  LONG Width() {
    std::lock_guard<std::mutex> lock(lock_);
    return width_;
  }
  LONG Height() {
    std::lock_guard<std::mutex> lock(lock_);
    return height_;
  }

 private:
  template <typename Done>
  bool WaitFor(Done done) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, kPatience, done);
  }

  std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = false;
  int started_ = 0;
  int finished_ = 0;
  LONG width_ = 0;
  LONG height_ = 0;
};

class RenderThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    LoadDefaultDataSet();
    {
      std::lock_guard<std::mutex> guard(SharedDataLock);
      ClientWidth = 64;
      ClientHeight = 48;
      CharHeight = 12;
      CharWidth = 10;
    }
    window_.cx = 64;
    window_.cy = 48;
    window_.sink = &sink_;
    App.ClientWindow = RegisterWindowRec(&window_);
  }

  void TearDown() override {
    sink_.Release();
    if (running_) {
      Post(UM_QUIT);
      Join();
    }
    RetireWindowRec(App.ClientWindow);
    App.ClientWindow = nullptr;
  }

  // Starts the thread and waits until its queue exists.
  void Start() {
    ASSERT_EQ(DosCreateThread(&tid_, RenderThreadMain, 0, 0, 8192), NO_ERROR);
    running_ = true;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (App.RenderQueue.load() == nullptr && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(App.RenderQueue.load(), nullptr);
  }

  static void Post(ULONG msg) { ASSERT_TRUE(WinPostQueueMsg(App.RenderQueue.load(), msg, nullptr, nullptr)); }

  void Join() {
    ASSERT_EQ(DosWaitThread(&tid_, DCWW_WAIT), NO_ERROR);
    running_ = false;
    EXPECT_EQ(App.RenderQueue.load(), nullptr);
  }

  // Long enough for a stray pass to show up if the thread were to draw one.
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

  WindowRec window_;
  CountingSink sink_;
  TID tid_ = 0;
  bool running_ = false;
};

TEST_F(RenderThreadTest, DrawsOnceAtStartWithoutARequest) {
  Start();
  ASSERT_TRUE(sink_.WaitFinished(1));
  EXPECT_EQ(sink_.Width(), 64);  // the window's size, read at the pass
  EXPECT_EQ(sink_.Height(), 48);
  Settle();
  EXPECT_EQ(sink_.Started(), 1);  // and then sleeps: no redraw of its own
  Post(UM_QUIT);
  Join();
  EXPECT_EQ(sink_.Finished(), 1);
}

TEST_F(RenderThreadTest, QueuedRedrawsGiveOnePassEachBeforeQuit) {
  sink_.Hold();
  Start();
  ASSERT_TRUE(sink_.WaitStarted(1));  // the first pass is held in its hand-over
  for (int i = 0; i < 3; ++i) Post(UM_REDRAW);
  Post(UM_QUIT);
  sink_.Release();
  Join();
  EXPECT_EQ(sink_.Finished(), 4);  // not merged, and none dropped by the quit
}

// A fast wheel spin: views asked for while a pass runs are drawn once, as
// the newest; an ordinary redraw among them is never dropped.
TEST_F(RenderThreadTest, SupersededViewsAreSkippedButRedrawsAreNot) {
  sink_.Hold();
  Start();
  ASSERT_TRUE(sink_.WaitStarted(1));
  const unsigned first = ViewSerial.load();
  for (unsigned i = 1; i <= 3; ++i) {
    ViewSerial.store(first + i);
    ASSERT_TRUE(WinPostQueueMsg(App.RenderQueue.load(), UM_VIEW, MPFROMLONG(first + i), nullptr));
    if (i == 2) Post(UM_REDRAW);
  }
  Post(UM_QUIT);
  sink_.Release();
  Join();
  EXPECT_EQ(sink_.Finished(), 3);  // the start, the redraw, the newest view
}

TEST_F(RenderThreadTest, QuitDuringAPassEndsAfterThatPass) {
  sink_.Hold();
  Start();
  ASSERT_TRUE(sink_.WaitStarted(1));
  Post(UM_QUIT);
  Settle();
  EXPECT_NE(App.RenderQueue.load(), nullptr);  // still inside the pass
  EXPECT_EQ(sink_.Finished(), 0);
  sink_.Release();
  Join();
  EXPECT_EQ(sink_.Started(), 1);
  EXPECT_EQ(sink_.Finished(), 1);
}

TEST_F(RenderThreadTest, OtherMessagesNeitherDrawNorEndTheThread) {
  Start();
  ASSERT_TRUE(sink_.WaitFinished(1));
  Post(WM_USER + 7);
  Post(WM_QUIT);  // not the thread's quit
  Post(WM_PAINT);
  Post(UM_REDRAW);  // proves the thread is still there
  ASSERT_TRUE(sink_.WaitFinished(2));
  Settle();
  EXPECT_EQ(sink_.Started(), 2);
  Post(UM_QUIT);
  Join();
}

}  // namespace
