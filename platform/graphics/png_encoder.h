// A small PNG encoder for plots: 8-bit indexed colour when the image has at
// most 256 colours (8-bit RGB otherwise), each row stored plain or as its
// difference from the row above, whichever makes fewer runs. Indexed rows
// are coded as runs (a literal, then matches at distance 1) in Huffman
// blocks of their own making; RGB rows go through zlib's RLE strategy.
// Plots are mostly runs of one colour and vertical strokes, so this is both
// quick and compact.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// `pixels` are 0xFFRRGGBB, top row first. Returns the file's bytes, or
// nothing for an impossible size or when memory runs out or zlib fails.
// Safe to call from several threads at once.
std::optional<std::string> EncodePng(const std::vector<std::uint32_t>& pixels, int width, int height);

// The same file for the picture's pixels, made from its indexes a row at a
// time rather than from an image.
struct IndexedPicture;
std::optional<std::string> EncodePng(const IndexedPicture& picture);
