/*
 * Copies the glyph tables compiled into the program into a new GlyphAtlas if the font file still
 * has the recorded path, size and modification time; otherwise it gives null, and
 * PsStartDefaultFont turns to FreeType.
 */
#include "platform/graphics/baked_font.h"

#include <sys/stat.h>

std::shared_ptr<const GlyphAtlas> BakedDefaultFont(const std::string& file) {
  const BakedAtlas& b = kBakedAtlas;
  struct stat st {};
  if (!b.valid || file != b.file || stat(file.c_str(), &st) != 0 || st.st_size != b.size ||
      st.st_mtim.tv_sec != b.mtimeSeconds || st.st_mtim.tv_nsec != b.mtimeNanoseconds)
    return nullptr;
  auto atlas = std::make_shared<GlyphAtlas>();
  atlas->ascender = b.ascender;
  atlas->descender = b.descender;
  atlas->emHeight = b.emHeight;
  atlas->maxCharInc = b.maxCharInc;
  atlas->averageCharWidth = b.averageCharWidth;
  for (std::size_t c = 0; c < 128; ++c) {
    const BakedGlyph& from = b.glyphs[c];
    Glyph& g = atlas->glyphs[c];
    g.advance = from.advance;
    g.left = from.left;
    g.top = from.top;
    g.width = from.width;
    g.height = from.height;
    const unsigned char* mask = b.coverage + from.offset;
    // The masks share one array: a glyph 7 wide and 10 high takes 70 bytes from its offset.
    g.coverage.assign(mask,
                      mask + static_cast<std::size_t>(from.width) * static_cast<std::size_t>(from.height));
  }
  return atlas;
}
