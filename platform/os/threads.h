// Threads on std::thread, with the idle-time class as SCHED_IDLE where the
// system allows it.
#pragma once

#include "platform/types.h"

using PFNTHREAD = void (*)(ULONG);

constexpr ULONG DCWW_WAIT = 0;
constexpr ULONG PRTYS_THREAD = 2;
constexpr ULONG PRTYC_IDLETIME = 1;
constexpr ULONG PRTYC_REGULAR = 2;
constexpr ULONG EXIT_THREAD = 0;

APIRET DosCreateThread(TID* tid, PFNTHREAD entry, ULONG param, ULONG flags, ULONG stackSize);
// Waits until the thread has ended; a thread that was already waited for,
// or the calling thread itself, fails without waiting.
APIRET DosWaitThread(TID* tid, ULONG option);
// PRTYC_IDLETIME puts the calling thread in the idle class; if the system
// refuses, the thread goes on at its normal priority.
APIRET DosSetPriority(ULONG scope, ULONG priorityClass, LONG delta, ULONG id);
// Marks the end of the calling thread; the thread routine returns after it.
void DosExit(ULONG action, ULONG result);
