// The parallel building blocks of long files: the split of an image at line
// ends, the parallel parse held against the serial reader and its
// conversion, and the parallel formatting held against printf.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files/line_pieces.h"

namespace {

// ===========================================================================
// Line pieces
// ===========================================================================

// Checks that `pieces` tile [0, size) in order, each but the last ending
// just after a line feed or form feed.
void ExpectTiling(const std::string& text, const std::vector<LinePiece>& pieces) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    ASSERT_EQ(pieces[k].begin, at) << "piece " << k;
    ASSERT_LT(pieces[k].begin, pieces[k].end) << "piece " << k;
    if (k + 1 < pieces.size()) {
      const char last = text[pieces[k].end - 1];
      EXPECT_TRUE(last == '\n' || last == '\f') << "piece " << k;
    }
    at = pieces[k].end;
  }
  EXPECT_EQ(at, text.size());
}

TEST(LinePieces, TileTheImageAtLineEnds) {
  std::mt19937 random(7);
  const std::string alphabet = "0123456789 \n\f\r-";
  for (int round = 0; round < 300; ++round) {
    std::string text(random() % 200, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    const std::size_t count = 1 + random() % 12;
    const auto pieces =
        SplitAtLineEnds(reinterpret_cast<const unsigned char*>(text.data()), text.size(), count);
    SCOPED_TRACE(text);
    EXPECT_LE(pieces.size(), count);
    ExpectTiling(text, pieces);
  }
}

TEST(LinePieces, ALongLineMakesFewerPiecesAndAnEmptyImageNone) {
  const std::string text = "1\n" + std::string(1000, '5') + "\n2\n3\n";
  const auto pieces = SplitAtLineEnds(reinterpret_cast<const unsigned char*>(text.data()), text.size(), 8);
  ExpectTiling(text, pieces);
  EXPECT_EQ(pieces.size(), 2u);  // the long line ends the first piece; the rest is within the last share
  EXPECT_TRUE(SplitAtLineEnds(nullptr, 0, 4).empty());
  const std::string noEnd = "1 2 3";
  EXPECT_EQ(SplitAtLineEnds(reinterpret_cast<const unsigned char*>(noEnd.data()), noEnd.size(), 4).size(),
            1u);
}

}  // namespace
