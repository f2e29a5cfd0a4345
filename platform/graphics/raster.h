// The rasteriser of recorded primitives: one-pixel aliased lines with both
// end points included, filled rectangles and text from a glyph atlas, all in
// device pixels with the origin at the lower-left corner.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/glyphs.h"
#include "platform/graphics/recording.h"

// Consecutive recorded ops [begin, end) that meet one strip of the image.
struct RasterRange {
  std::uint32_t begin;
  std::uint32_t end;
};

// Working storage of the rasteriser, kept by its caller from pass to pass
// so that a pass of the same size allocates nothing.
struct RasterScratch {
  std::vector<std::vector<RasterRange>> ranges;           // per strip: the ops it meets
  std::vector<std::int64_t> bias;                         // per strip: steep less flat line pixels
  std::vector<std::uint32_t> columns;                     // one strip, column-major
  std::vector<std::vector<std::uint32_t>> helperColumns;  // the same for each helper thread
  unsigned threads = 1;                                   // threads that rasterised the last pass
};

// Rasterises `rec` into `image` (resized to width x height, top row first).
// Pixels that no primitive covers are white. The image is drawn in narrow
// vertical strips so that each strip stays in cache while it is drawn.
// `abandon`, when given, is read between strips: once it is set, the pass
// stops and leaves the image unfinished. With `helpers`, that many more
// threads share the strips of a large image; the pixels are the same.
void RasterisePass(const PsRecording& rec, const GlyphAtlas* font, LONG width, LONG height, PsImage& image,
                   RasterScratch& scratch, const std::atomic<bool>* abandon = nullptr, unsigned helpers = 0);

// A pass rasterised for a file alone: one byte a pixel, top row first.
// The image is cut into parts of whole columns, each rasterised by one
// thread with its own palette; a pixel's byte indexes its part's colours.
struct IndexedPart {
  LONG x0 = 0, x1 = 0;                 // the part's columns
  std::vector<std::uint32_t> colours;  // 0xRRGGBB
};
struct IndexedPicture {
  LONG width = 0;
  LONG height = 0;
  std::unique_ptr<unsigned char[]> indexes;  // width x height once rasterised
  std::size_t capacity = 0;                  // bytes allocated at indexes
  std::vector<IndexedPart> parts;
};

// Rasterises `rec` as RasterisePass would, into `picture`; false when a
// part meets more than 256 colours (the picture is then unfinished).
bool RasteriseIndexed(const PsRecording& rec, const GlyphAtlas* font, LONG width, LONG height,
                      IndexedPicture& picture, RasterScratch& scratch, unsigned helpers = 0);

// Room for `count` bytes of an indexed picture, its pages already mapped;
// no room (capacity 0) when the memory is refused.
void PrepareIndexes(IndexedPicture& picture, std::size_t count);

// Writes a byte into each page of fresh memory, so that its pages are
// mapped before the memory is used.
void TouchPages(void* memory, std::size_t bytes);

// The pixels of one line from a to b, both included, clipped to a
// width x height image, as device points, in no particular order; for tests
// of the rasteriser.
std::vector<POINTL> LinePixels(POINTL a, POINTL b, LONG width, LONG height);
