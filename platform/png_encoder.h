// A small PNG encoder for plots: 8-bit indexed colour when the image has at
// most 256 colours (8-bit RGB otherwise), each row stored plain or as its
// difference from the row above, whichever makes fewer runs, and zlib's RLE
// strategy at its fastest level. Plots are mostly runs of one colour and
// vertical strokes, so this is both quick and compact.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `pixels` are 0xFFRRGGBB, top row first. Returns the file's bytes, or an
// empty string when zlib fails.
std::string EncodePng(const std::vector<std::uint32_t>& pixels, int width, int height);
