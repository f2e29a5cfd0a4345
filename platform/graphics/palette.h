// A palette of at most 256 colours, looked up by value: the PNG writer's
// and the rasteriser's, when it writes palette indexes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Palette indexes by colour (0xRRGGBB), filled as colours are met; at most
// 256 colours (a plot has its sixteen table colours and a few blends of the
// label text).
class Palette {
 public:
  Palette() { std::memset(keys_, 0xFF, sizeof keys_); }

  // The index of rgb, or -1 when it would be the 257th colour.
  int IndexOf(std::uint32_t rgb) {
    const std::size_t slot = SlotOf(rgb);
    if (keys_[slot] == kEmpty) {
      if (size == 256) return -1;
      keys_[slot] = rgb;
      values_[slot] = static_cast<unsigned char>(size);
      colours[size++] = rgb;
    }
    return values_[slot];
  }

  // The index of a colour already in the palette.
  unsigned char Find(std::uint32_t rgb) const { return values_[SlotOf(rgb)]; }

  std::uint32_t colours[256];  // the first `size` of them, by index
  std::size_t size = 0;

 private:
  // The slot that holds rgb, or the empty one where it would go; at most
  // half the slots are taken.
  std::size_t SlotOf(std::uint32_t rgb) const {
    std::size_t slot = (rgb * 2654435761u) >> 23;  // 9 bits
    while (keys_[slot] != kEmpty && keys_[slot] != rgb) slot = (slot + 1) & (kSlots - 1);
    return slot;
  }

  static constexpr std::size_t kSlots = 512;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // no colour has its top byte set
  std::uint32_t keys_[kSlots];
  unsigned char values_[kSlots];
};
