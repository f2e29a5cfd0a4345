// The primitives a presentation space records (fill, colour, move, line,
// text at a baseline point), in device pixels with the origin at the
// lower-left corner, the image a pass is rasterised into, and the default
// colour table that both use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

enum class PsOp : std::uint8_t { Fill, Color, Move, Line, Text };

struct PsPrimitive {
  PsOp op;
  LONG a;              // Fill: colour, Color: index
  POINTL p;            // Move/Line/Text: point; Fill: lower-left corner (inclusive)
  POINTL q;            // Fill: upper-right corner (exclusive); Line: start point
  std::uint32_t text;  // Text: offset into the text store
  std::uint32_t length;
};

struct PsRecording {
  std::vector<PsPrimitive> ops;
  std::string texts;  // the characters of every Text primitive, back to back
  LONG width = 0;     // the device size the pass was ended at
  LONG height = 0;
  std::string TextOf(const PsPrimitive& op) const { return texts.substr(op.text, op.length); }
};

// The pixels of a rasterised pass, 0xFFRRGGBB, top row first.
struct PsImage {
  LONG width = 0;
  LONG height = 0;
  std::vector<std::uint32_t> pixels;
};

// 0xRRGGBB of a colour index; out-of-range indices give black.
std::uint32_t ColorIndexToRgb(LONG index);
