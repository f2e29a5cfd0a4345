// Splitting a text image into pieces that end at line ends, so that each
// piece can be parsed on its own thread.
//
// A piece ends just after a line-end byte (or at the end of the image), so no
// line is cut and a carriage return before a line feed stays with its line
// feed. Pieces are about equal in bytes; one line longer than a piece makes
// its piece longer and the number of pieces smaller.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <thread>
#include <vector>

// One piece: bytes [begin, end) of the image.
struct LinePiece {
  std::size_t begin;
  std::size_t end;
};

// The line ends of the data file format: line feed and form feed.
inline constexpr std::string_view kLinePieceEnds{"\n\f", 2};

// The smallest piece worth a thread of its own.
inline constexpr std::size_t kLinePieceMinBytes = 1u << 16;

// How many pieces `size` bytes are worth: a few per hardware thread (so a
// slow piece does not hold the others up), none smaller than kLinePieceMinBytes.
inline std::size_t LinePieceCount(std::size_t size) {
  const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(size / kLinePieceMinBytes, 1, 4 * threads);
}

// Splits bytes [0, size) of `bytes` into at most `pieces` pieces, in order,
// each ending just after a byte of `lineEnds` except the last, which ends at
// `size`. No piece is empty; an empty image gives no pieces.
inline std::vector<LinePiece> SplitAtLineEnds(const unsigned char* bytes, std::size_t size,
                                              std::size_t pieces,
                                              std::string_view lineEnds = kLinePieceEnds) {
  bool isEnd[256] = {};
  for (const char c : lineEnds) isEnd[static_cast<unsigned char>(c)] = true;
  std::vector<LinePiece> result;
  pieces = std::max<std::size_t>(pieces, 1);
  result.reserve(pieces);
  std::size_t begin = 0;
  for (std::size_t k = 1; k < pieces && begin < size; ++k) {
    // The piece ends after the first line end at or past its share of bytes;
    // a share inside the piece before, past a long line, is skipped.
    std::size_t cut = size / pieces * k + std::min(k, size % pieces);
    if (cut < begin) continue;
    while (cut < size && !isEnd[bytes[cut]]) ++cut;
    if (cut >= size) break;
    result.push_back({begin, cut + 1});
    begin = cut + 1;
  }
  if (begin < size) result.push_back({begin, size});
  return result;
}
