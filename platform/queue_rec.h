// The layer's record behind an HMQ, and the hooks by which the toolkit side
// provides the main thread's queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/types.h"

struct QueueRec {
  bool isMain = false;
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<QMSG> messages;
};

// The main queue is delivered by the toolkit's event loop.
struct MainQueueOps {
  bool (*isMainThread)();
  BOOL (*post)(const QMSG& msg);
  BOOL (*get)(QMSG* msg);            // waits; FALSE on WM_QUIT
  BOOL (*peek)(QMSG* msg, ULONG options);
  void (*destroy)();                 // destroys remaining windows
};

void SetMainQueueOps(const MainQueueOps* ops);
// The queue the calling thread created, or null.
HMQ CurrentThreadQueue();

// The input hook of platform/hooks.h; true when it swallowed the message.
bool InputHookSwallows(QMSG* msg);
