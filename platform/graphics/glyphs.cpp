// The plot's default font, made by the layer itself from a font file with
// FreeType, so that every backend draws exactly the same text: glyph
// coverage masks made once, then read by any thread that rasterises text.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/graphics/glyphs.h"

namespace {

// DejaVu Sans Mono, where Debian's fonts-dejavu-core puts it; the build may
// name another file, and TESSARY_FONT_FILE overrides both.
#ifndef TESSARY_DEFAULT_FONT_FILE
#define TESSARY_DEFAULT_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
#endif

// Rounds a 26.6 fixed-point value up to whole pixels.
int CeilPixels(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }

void TakeGlyph(FT_Face face, int c, Glyph& g) {
  if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return;
  const FT_GlyphSlot slot = face->glyph;
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  const FT_Bitmap& bitmap = slot->bitmap;
  if (c == ' ' || bitmap.width == 0 || bitmap.rows == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bitmap.width);
  g.height = static_cast<int>(bitmap.rows);
  g.coverage.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
  for (int y = 0; y < g.height; ++y) {
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    std::copy(row, row + g.width, g.coverage.begin() + static_cast<std::ptrdiff_t>(y) * g.width);
  }
}

}  // namespace

std::string DefaultFontFile() {
  const char* chosen = std::getenv("TESSARY_FONT_FILE");
  return chosen != nullptr && *chosen != '\0' ? chosen : TESSARY_DEFAULT_FONT_FILE;
}

std::shared_ptr<const GlyphAtlas> BuildDefaultFont(double ratio, const std::string& file) {
  if (!(ratio > 0.0) || ratio > 16.0) ratio = 1.0;
  // A 10-point face at 96 dpi logical, in device pixels.
  const auto pixels = static_cast<FT_UInt>(std::max(1L, std::lround(10.0 * 96.0 / 72.0 * ratio)));
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  FT_Face face = nullptr;
  std::shared_ptr<GlyphAtlas> atlas;
  if (FT_New_Face(library, file.c_str(), 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, pixels) == 0) {
    atlas = std::make_shared<GlyphAtlas>();
    const FT_Size_Metrics& m = face->size->metrics;
    atlas->ascender = CeilPixels(m.ascender);
    atlas->descender = CeilPixels(-m.descender);
    atlas->emHeight = atlas->ascender + atlas->descender;
    int widest = 0, total = 0, counted = 0;
    for (int c = 32; c < 127; ++c) {
      Glyph& g = atlas->glyphs[static_cast<std::size_t>(c)];
      TakeGlyph(face, c, g);
      widest = std::max(widest, g.advance);
      if (c != ' ') total += g.advance, ++counted;
    }
    atlas->maxCharInc = std::max(widest, CeilPixels(m.max_advance));
    atlas->averageCharWidth = counted > 0 ? (total + counted / 2) / counted : widest;
  }
  if (face != nullptr) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return atlas;
}
