// Message queues: one per thread. The main thread's queue lives inside the
// toolkit's event loop, so posted messages are also dispatched while a modal
// box or file dialog runs its own loop. Any other thread's queue is a
// sleeping mutex-and-condition-variable queue.
#pragma once

#include "platform/types.h"

constexpr ULONG PM_NOREMOVE = 0x0000;
constexpr ULONG PM_REMOVE = 0x0001;

HMQ WinCreateMsgQueue(HAB hab, LONG size);
// For the main queue: destroys every window still alive, then the queue.
BOOL WinDestroyMsgQueue(HMQ hmq);

// Waits for the next message of the calling thread's queue. FALSE when the
// message is WM_QUIT. On the main thread, posted window messages are
// delivered to their window procedures while it waits.
BOOL WinGetMsg(HAB hab, QMSG* qmsg, HWND filter, ULONG first, ULONG last);
MRESULT WinDispatchMsg(HAB hab, const QMSG* qmsg);
// Returns at once; TRUE and the message when one was waiting. On FALSE the
// record is left as it was.
BOOL WinPeekMsg(HAB hab, QMSG* qmsg, HWND filter, ULONG first, ULONG last, ULONG options);

// Post without waiting; one queue delivers in posting order. A null queue
// or window fails with FALSE.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);
