// Message hooks.
#include "platform/core/hooks.h"

#include <atomic>

namespace {

std::atomic<PFNSENDMSGHOOK> SendHook{nullptr};
std::atomic<PFNINPUTHOOK> InputHook{nullptr};

}  // namespace

BOOL WinSetHook(HAB, HMQ, LONG type, PVOID hook, HMODULE) {
  if (type == HK_SENDMSG)
    SendHook.store(reinterpret_cast<PFNSENDMSGHOOK>(hook));
  else if (type == HK_INPUT)
    InputHook.store(reinterpret_cast<PFNINPUTHOOK>(hook));
  else
    return FALSE;
  return TRUE;
}

// Clears the slot only while it still holds `hook`: releasing A after B was set over it returns
// FALSE and leaves B in place. A null `hook` matches an empty slot and so returns TRUE.
BOOL WinReleaseHook(HAB, HMQ, LONG type, PVOID hook, HMODULE) {
  if (type == HK_SENDMSG) {
    auto expected = reinterpret_cast<PFNSENDMSGHOOK>(hook);
    return SendHook.compare_exchange_strong(expected, nullptr) ? TRUE : FALSE;
  }
  if (type == HK_INPUT) {
    auto expected = reinterpret_cast<PFNINPUTHOOK>(hook);
    return InputHook.compare_exchange_strong(expected, nullptr) ? TRUE : FALSE;
  }
  return FALSE;
}

// The pointer is loaded once, so the null test and the call see the same hook.
bool InputHookSwallows(QMSG* msg) {
  PFNINPUTHOOK hook = InputHook.load();
  return hook != nullptr && hook(0, msg, 0) != FALSE;
}

PFNSENDMSGHOOK CurrentSendHook() { return SendHook.load(); }
