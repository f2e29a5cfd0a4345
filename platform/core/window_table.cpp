// The window table: handles to window records. A handle is a slot and the
// slot's generation, so that a handle kept after its window was destroyed
// never names a later window.
#include <array>
#include <atomic>
#include <deque>
#include <mutex>

#include "platform/core/window_rec.h"

namespace {

// A handle's value is generation << 16 | slot, generation >= 1; the value 1
// (generation 0) is the desktop. Freed slots are reused oldest first, each
// time with the next generation.
constexpr std::size_t kWindowSlots = 4096;  // windows alive at once
constexpr std::uintptr_t kSlotBits = 16;

struct WindowSlot {
  std::atomic<std::uintptr_t> handle{0};  // 0 while the slot is free
  std::atomic<WindowRec*> rec{nullptr};
  std::uintptr_t generation = 0;
};

WindowRec DesktopWindowRec;
std::array<WindowSlot, kWindowSlots> WindowSlots;
std::mutex WindowTableLock;  // registering and retiring
std::deque<std::size_t> FreeSlots;
std::size_t SlotsUsed = 0;  // slots handed out at least once

}  // namespace

HWND RegisterWindowRec(WindowRec* rec) {
  if (rec == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(WindowTableLock);
  std::size_t slot = 0;
  if (!FreeSlots.empty()) {
    slot = FreeSlots.front();
    FreeSlots.pop_front();
  } else if (SlotsUsed < kWindowSlots) {
    slot = SlotsUsed++;
  } else {
    return nullptr;
  }
  WindowSlot& s = WindowSlots[slot];
  s.generation += 1;
  const std::uintptr_t value = (s.generation << kSlotBits) | slot;
  s.rec.store(rec);
  s.handle.store(value);
  return HwndFromValue(value);
}

WindowRec* WindowRecOf(HWND hwnd) {
  const std::uintptr_t value = HwndValue(hwnd);
  if (hwnd == HWND_DESKTOP) return &DesktopWindowRec;
  if ((value >> kSlotBits) == 0) return nullptr;
  const std::uintptr_t slot = value & ((std::uintptr_t{1} << kSlotBits) - 1);
  if (slot >= kWindowSlots) return nullptr;
  const WindowSlot& s = WindowSlots[slot];
  WindowRec* rec = s.rec.load();
  // Checked after the record was read: a slot retired meanwhile fails here.
  return s.handle.load() == value ? rec : nullptr;
}

void RetireWindowRec(HWND hwnd) {
  if (hwnd == HWND_DESKTOP || WindowRecOf(hwnd) == nullptr) return;
  std::lock_guard<std::mutex> guard(WindowTableLock);
  const std::size_t slot = HwndValue(hwnd) & ((std::uintptr_t{1} << kSlotBits) - 1);
  WindowSlot& s = WindowSlots[slot];
  if (s.handle.load() != HwndValue(hwnd)) return;
  s.handle.store(0);
  s.rec.store(nullptr);
  FreeSlots.push_back(slot);
}
