// Message hooks: a process-wide observer of sent messages and of posted
// messages as they are dispatched, as the old platform's system hooks.
#pragma once

#include "platform/types.h"

constexpr LONG HK_INPUT = 1;    // posted messages, before they are dispatched
constexpr LONG HK_SENDMSG = 2;  // sent messages, before the window procedure runs

struct SMHSTRUCT {
  MPARAM mp2;
  MPARAM mp1;
  ULONG msg;
  HWND hwnd;
};

using PFNSENDMSGHOOK = void (*)(HAB hab, SMHSTRUCT* message, BOOL interTask);
// TRUE swallows the message.
using PFNINPUTHOOK = BOOL (*)(HAB hab, QMSG* message, ULONG options);

// One hook of each kind at a time; `hook` is a PFNSENDMSGHOOK or a
// PFNINPUTHOOK cast to PVOID. Set and release them on the GUI thread while
// no other thread sends or dispatches messages.
BOOL WinSetHook(HAB hab, HMQ hmq, LONG type, PVOID hook, HMODULE module);
BOOL WinReleaseHook(HAB hab, HMQ hmq, LONG type, PVOID hook, HMODULE module);

// The layer's own side of the hooks: whether the input hook swallows a
// posted message, and the send hook now set (null when none).
bool InputHookSwallows(QMSG* message);
PFNSENDMSGHOOK CurrentSendHook();
