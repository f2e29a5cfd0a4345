// The layer's record behind an HMQ.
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

// The queue the calling thread created, or null.
HMQ CurrentThreadQueue();
