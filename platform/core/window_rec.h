// The layer's record behind an HWND. Shared by the toolkit-free core
// (presentation spaces, queues) and the toolkit side (widgets); the program
// never looks inside.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/presentation_space.h"
#include "platform/core/resources.h"
#include "platform/graphics/glyphs.h"
#include "platform/types.h"

// Receives finished images of a window's presentation space, on the thread
// that rendered them. Present swaps the image with a buffer of its own, so
// the caller gets storage back to reuse; it never waits for the GUI thread.
struct PresentSink {
  virtual ~PresentSink() = default;
  virtual void Present(PsImage& image) = 0;
};

struct WindowRec {
  PFNWP proc = nullptr;
  HWND parent = nullptr;
  HWND owner = nullptr;
  HMQ queue = nullptr;  // the queue of the thread that created the window
  ULONG id = 0;
  ULONG style = 0;
  ULONG classStyle = 0;
  std::string className;
  std::string text;
  std::vector<HWND> children;
  std::optional<DlgClass> controlClass;  // a dialog control's class

  // Device size in pixels; written by the GUI thread, read by any thread.
  std::atomic<LONG> cx{0};
  std::atomic<LONG> cy{0};

  PresentSink* sink = nullptr;             // client windows only
  std::shared_ptr<const GlyphAtlas> font;  // the window's default font
  std::atomic<bool> destroying{false};     // read by a thread presenting to the window
};

// ---------------------------------------------------------------------------
// The window table: handles to records
// ---------------------------------------------------------------------------
// A handle is a slot of the table and the slot's generation, so a handle
// kept after its window was destroyed never names a later window. Lookups
// are safe from any thread; registering and retiring are for the thread
// that owns the windows.

// Registers a record and gives its new handle; null when the table is full.
HWND RegisterWindowRec(WindowRec* rec);
// The record a handle names, or null for a null, retired or unknown handle.
// HWND_DESKTOP names the desktop's record.
WindowRec* WindowRecOf(HWND hwnd);
// The handle stops naming its record; the record itself is not freed.
void RetireWindowRec(HWND hwnd);

// ---------------------------------------------------------------------------
// Window records of the core, for the backends (GUI thread)
// ---------------------------------------------------------------------------
// A new record, registered and bound to the calling thread's queue, and
// added to its parent's children; null when the table is full.
HWND CreateWindowRec(PFNWP proc, HWND parent, HWND owner, ULONG id, ULONG style);
// Destroys every window still alive, top-level windows first.
void DestroyAllWindows();
