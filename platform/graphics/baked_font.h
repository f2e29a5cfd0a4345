// The plot's default font as the build made it from the font file, so that
// a program need not run FreeType at start when the file is still the one
// the build read. platform/build_tools/font_bake.cpp writes the data.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/glyphs.h"

struct BakedGlyph {
  int advance, left, top, width, height;
  unsigned offset;  // of its coverage in BakedAtlas::coverage
};

struct BakedAtlas {
  bool valid;        // false when the build could not read the font file
  const char* file;  // the file it was made from, and that file's size and time
  long long size, mtimeSeconds, mtimeNanoseconds;
  int ascender, descender, emHeight, maxCharInc, averageCharWidth;
  BakedGlyph glyphs[128];
  const unsigned char* coverage;
};

extern const BakedAtlas kBakedAtlas;

// The baked font at one device pixel per logical pixel when `file` is the
// file it was made from, unchanged since (same size and modification time);
// else null.
std::shared_ptr<const GlyphAtlas> BakedDefaultFont(const std::string& file);
