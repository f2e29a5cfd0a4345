// The thread of a job handed off by the main thread.
#include "platform/core/worker_thread.h"

#include <utility>

void WorkerThread::Start(std::function<void(ULONG)> job, std::function<void(ULONG)> done) {
  done_ = false;
  // With -1 here, a first NoteProgress(0) counts as a change.
  progress_.store(-1);
  running_ = true;
  const ULONG number = ++number_;
  thread_ = std::thread([this, number, job = std::move(job), done = std::move(done)] {
    job(number);
    {
      // Set under the lock, or a WaitDone between its test and its sleep would miss the notify.
      std::lock_guard<std::mutex> guard(lock_);
      done_ = true;
    }
    doneSignal_.notify_all();
    done(number);
  });
}

bool WorkerThread::WaitDone(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> guard(lock_);
  // A negative wait gives false even after the job is done; zero tests done_ without sleeping.
  return wait.count() >= 0 && doneSignal_.wait_for(guard, wait, [this] { return done_; });
}

void WorkerThread::Join() {
  thread_.join();
  running_ = false;
}
