// A font as the rasteriser uses it: one coverage mask per printable ASCII
// character, made once by the layer and then only read, so any thread may
// draw text with it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Glyph {
  int advance = 0;  // pen advance in pixels
  int left = 0;     // mask's left edge relative to the pen
  int top = 0;      // mask's top row above the baseline
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;  // width * height, top row first
};

struct GlyphAtlas {
  int ascender = 0;
  int descender = 0;
  int maxCharInc = 0;
  int averageCharWidth = 0;
  int emHeight = 0;
  std::array<Glyph, 128> glyphs;
};

// The font file the build names; TESSARY_FONT_FILE in the environment
// overrides it.
std::string DefaultFontFile();

// The plot's font at `ratio` device pixels per logical pixel, from `file`;
// null when the file cannot be read. Both backends draw text with it.
std::shared_ptr<const GlyphAtlas> BuildDefaultFont(double ratio, const std::string& file);
