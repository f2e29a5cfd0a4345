// A job handed to a worker thread: its number, the wait for it, its
// progress notes and the order of its end.
#include "platform/core/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

TEST(WorkerThread, RunsNumberedJobsThatAreWaitedForAndJoined) {
  WorkerThread worker;
  EXPECT_FALSE(worker.Running());
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<ULONG> ran{0}, announced{0};
  std::atomic<bool> doneSeenAtAnnounce{false};
  worker.Start(
      [&](ULONG number) {
        released.wait();
        ran = number;
      },
      [&](ULONG number) {
        doneSeenAtAnnounce = worker.WaitDone(std::chrono::milliseconds(0));
        announced = number;
      });
  EXPECT_TRUE(worker.Running());
  EXPECT_EQ(worker.Number(), 1u);
  EXPECT_FALSE(worker.WaitDone(std::chrono::milliseconds(20)));  // held by the job
  EXPECT_FALSE(worker.WaitDone(std::chrono::milliseconds(-1)));  // a negative wait never waits
  EXPECT_FALSE(worker.Noted());
  EXPECT_TRUE(worker.NoteProgress(5));
  EXPECT_FALSE(worker.NoteProgress(5));
  EXPECT_TRUE(worker.Noted());
  release.set_value();
  EXPECT_TRUE(worker.WaitDone(std::chrono::seconds(60)));
  worker.Join();
  EXPECT_FALSE(worker.Running());
  EXPECT_EQ(ran, 1u);
  EXPECT_EQ(announced, 1u);
  EXPECT_TRUE(doneSeenAtAnnounce);  // the job is done before its end is announced

  worker.Start([&](ULONG number) { ran = number; }, [](ULONG) {});
  EXPECT_EQ(worker.Number(), 2u);
  EXPECT_FALSE(worker.Noted());  // a new run starts without progress
  worker.Join();
  EXPECT_EQ(ran, 2u);
}
