// The default colour table of recorded colour indices.
#include "platform/graphics/recording.h"

namespace {

// Resolves the two named constants first, then looks up 0 to 15 in this table, so index 4 gives
// 0x00FF00.
constexpr std::uint32_t kColorTable[16] = {
    0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0x000000,
    0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0xCCCCCC,
};

}  // namespace

std::uint32_t ColorIndexToRgb(LONG index) {
  // Tested before the range check, which turns values outside the table into black.
  if (index == CLR_WHITE) return 0xFFFFFF;
  if (index == CLR_BLACK) return 0x000000;
  if (index < 0 || index > 15) return 0x000000;
  return kColorTable[index];
}
