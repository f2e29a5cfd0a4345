// A job the main thread hands to a thread of its own and takes back: the
// main thread may wait a short while for it, and joins the thread once the
// job has said it is done (the message it posts at its end).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/types.h"

class WorkerThread {
 public:
  // Starts job(number) on the thread, then done(number) there once the job
  // has returned and WaitDone sees it done; `number` is the run's own,
  // which its messages carry. Main thread, with no run out.
  void Start(std::function<void(ULONG)> job, std::function<void(ULONG)> done);
  // Waits at most `wait` for the job (not at all when negative); whether
  // it is done.
  bool WaitDone(std::chrono::milliseconds wait);
  // Joins the thread: the run is over.
  void Join();
  // Main thread: a run is out (started, not joined yet), and its number.
  bool Running() const { return running_; }
  ULONG Number() const { return number_; }
  // Notes the progress the job reached (any thread): whether it differs
  // from the last one noted, and so is worth a message.
  bool NoteProgress(int progress) { return progress_.exchange(progress) != progress; }
  // Whether the run noted any progress.
  bool Noted() const { return progress_.load() >= 0; }

 private:
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable doneSignal_;
  bool done_ = false;  // under lock_
  std::atomic<int> progress_{-1};
  bool running_ = false;
  ULONG number_ = 0;
};
