// Work handed to the GUI thread's event loop, through the backend.
#include "platform/core/main_loop.h"

#include <utility>

#include "platform/core/backend.h"

void PostToMainThread(std::function<void()> fn) { backend::PostWork(std::move(fn)); }

bool RunNestedLoop(const std::function<bool()>& done, int limitMs) {
  return backend::RunNestedLoop(done, limitMs);
}
