// Threads: std::thread keyed by a small id, joined by DosWaitThread.
#include "platform/os/threads.h"

#include <pthread.h>
#include <sched.h>

#include <map>
#include <mutex>
#include <thread>

namespace {

std::mutex RegistryLock;
std::map<TID, std::thread> Threads;
TID NextTid = 2;  // 1 is the main thread

}  // namespace

APIRET DosCreateThread(TID* tid, PFNTHREAD entry, ULONG param, ULONG, ULONG) {
  if (tid == nullptr || entry == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(RegistryLock);
  TID id = NextTid++;
  // The requested stack size is ignored: a thread's stack is the system's default.
  Threads.emplace(id, std::thread([entry, param] { entry(param); }));
  *tid = id;
  return NO_ERROR;
}

APIRET DosWaitThread(TID* tid, ULONG) {
  if (tid == nullptr) return ERROR_INVALID_PARAMETER;
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(RegistryLock);
    auto it = Threads.find(*tid);
    if (it == Threads.end()) return ERROR_INVALID_THREADID;  // no such thread (any more)
    if (it->second.get_id() == std::this_thread::get_id()) return ERROR_INVALID_THREADID;
    thread = std::move(it->second);
    Threads.erase(it);
  }
  thread.join();
  return NO_ERROR;
}

APIRET DosSetPriority(ULONG, ULONG priorityClass, LONG, ULONG) {
  if (priorityClass != PRTYC_IDLETIME) return NO_ERROR;
  sched_param param{};
  param.sched_priority = 0;
  // Refusal is harmless: the thread keeps its normal priority.
  return pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0 ? NO_ERROR : ERROR_INVALID_PCLASS;
}

void DosExit(ULONG, ULONG) {}
