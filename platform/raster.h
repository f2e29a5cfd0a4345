// The rasteriser of recorded primitives: one-pixel aliased lines with both
// end points included, filled rectangles and text from a glyph atlas, all in
// device pixels with the origin at the lower-left corner.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/glyphs.h"
#include "platform/presentation_space.h"

// Rasterises `rec` into `image` (resized to width x height, top row first).
// Steep lines dominate plots of noisy data, so when they would cost more
// than a transpose the pass is drawn column by column and transposed.
void RasterisePass(const PsRecording& rec, const GlyphAtlas* font, LONG width, LONG height,
                   PsImage& image, std::vector<std::uint32_t>& scratch);

// The pixels of one line from a to b, both included, as device points, in
// no particular order; for tests of the rasteriser.
std::vector<POINTL> LinePixels(POINTL a, POINTL b, LONG width, LONG height);
