// Work shared among threads for one large job, such as the strips of a
// big picture: the threads are started for the job and joined before it
// returns, so nothing outlives it.
#pragma once

#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

// Runs job(0) .. job(n - 1), job(0) on the calling thread and each other
// one on a thread of its own, and returns when all are done. When the
// system refuses a thread, the jobs it would have run run here.
inline void RunShared(std::size_t n, const std::function<void(std::size_t)>& job) {
  std::vector<std::thread> threads;
  threads.reserve(n);
  std::size_t started = 1;
  for (; started < n; ++started) {
    try {
      threads.emplace_back(job, started);
    } catch (const std::system_error&) {
      break;
    }
  }
  job(0);
  for (std::size_t k = started; k < n; ++k) job(k);
  for (std::thread& t : threads) t.join();
}
