// The rasteriser: which pixels a line covers, clipping, fills, text masks,
// the colour table, and that the strip-wise drawing gives exactly the image
// a naive painter gives.
#include "platform/graphics/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/core/presentation_space.h"
#include "platform/graphics/baked_font.h"
#include "platform/graphics/glyphs.h"

namespace {

__extension__ typedef __int128 Wide;

using Pixel = std::pair<LONG, LONG>;  // (x, y), y up from the bottom row

// ---------------------------------------------------------------------------
// The line model
// ---------------------------------------------------------------------------

// The pixels a line from a to b must cover in a width x height image, by
// the model the rasteriser promises: walk the major axis (y when
// |dy| >= |dx|, so diagonals count as steep) through every integer between
// the end points, and on the other axis take the exact position rounded to
// nearest with halves toward +infinity:
//   n(m) = floor(n0 + dn * (m - m0) / dm + 1/2),
// evaluated exactly in 128-bit integers as
//   floor((2 n0 dm + dm + 2 dn (m - m0)) / (2 dm)).
// Only major values inside the image are visited, so far-out end points
// cost nothing.
std::set<Pixel> ReferenceLine(POINTL a, POINTL b, LONG width, LONG height) {
  std::set<Pixel> out;
  const bool steep =
      std::llabs(static_cast<long long>(b.y) - a.y) >= std::llabs(static_cast<long long>(b.x) - a.x);
  Wide m0 = steep ? a.y : a.x, n0 = steep ? a.x : a.y, m1 = steep ? b.y : b.x, n1 = steep ? b.x : b.y;
  if (m1 < m0) {
    std::swap(m0, m1);
    std::swap(n0, n1);
  }
  const Wide dm = m1 - m0, dn = n1 - n0;
  const Wide majorSize = steep ? height : width, minorSize = steep ? width : height;
  for (Wide m = std::max<Wide>(m0, 0); m <= std::min<Wide>(m1, majorSize - 1); ++m) {
    Wide n = n0;
    if (dm > 0) {
      const Wide num = 2 * n0 * dm + dm + 2 * dn * (m - m0), den = 2 * dm;
      n = num / den - ((num % den != 0 && num < 0) ? 1 : 0);
    }
    if (n < 0 || n >= minorSize) continue;
    const auto mm = static_cast<LONG>(m), nn = static_cast<LONG>(n);
    out.insert(steep ? Pixel{nn, mm} : Pixel{mm, nn});
  }
  return out;
}

std::set<Pixel> Rasterised(POINTL a, POINTL b, LONG width, LONG height) {
  std::set<Pixel> out;
  const std::vector<POINTL> pixels = LinePixels(a, b, width, height);
  for (POINTL p : pixels) out.insert({p.x, p.y});
  EXPECT_EQ(out.size(), pixels.size()) << "no pixel twice";
  return out;
}

struct LineCase {
  const char* name;
  POINTL a, b;
  std::set<Pixel> pixels;
};

TEST(LinePixels, SmallLinesByTheModel) {
  const LineCase cases[] = {
      {"point", {3, 4}, {3, 4}, {{3, 4}}},
      {"horizontal, both ends", {2, 5}, {6, 5}, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
      {"vertical", {4, 4}, {4, 1}, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
      {"diagonal", {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"anti-diagonal", {0, 3}, {3, 0}, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
      // y = x/4: 0, .25, .5 (a half goes up), .75, 1
      {"shallow", {0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      {"shallow reversed", {4, 1}, {0, 0}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      // y = 1 - x/2 at x = 1 is a half, which goes up to 1
      {"falling half", {0, 1}, {2, 0}, {{0, 1}, {1, 1}, {2, 0}}},
      {"falling half reversed", {2, 0}, {0, 1}, {{0, 1}, {1, 1}, {2, 0}}},
      // x = y/3: 0, .33, .67, 1
      {"steep", {0, 0}, {1, 3}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {"steep falling", {1, 0}, {0, 3}, {{1, 0}, {1, 1}, {0, 2}, {0, 3}}},
      {"steep, two columns of two", {5, 2}, {6, 5}, {{5, 2}, {5, 3}, {6, 4}, {6, 5}}},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(Rasterised(c.a, c.b, 20, 16), c.pixels) << c.name;
    EXPECT_EQ(ReferenceLine(c.a, c.b, 20, 16), c.pixels) << c.name << " (reference)";
  }
}

TEST(LinePixels, MatchesTheModelForRandomLinesInAndAroundTheImage) {
  std::mt19937 random(11);
  std::uniform_int_distribution<LONG> near(-40, 140);
  for (int i = 0; i < 20000; ++i) {
    const POINTL a{near(random), near(random)}, b{near(random), near(random)};
    ASSERT_EQ(Rasterised(a, b, 101, 67), ReferenceLine(a, b, 101, 67))
        << "(" << a.x << "," << a.y << ")-(" << b.x << "," << b.y << ")";
  }
}

TEST(LinePixels, ClipsEndPointsFarOutside) {
  const LONG lo = std::numeric_limits<LONG>::min(), hi = std::numeric_limits<LONG>::max();
  struct FarCase {
    const char* name;
    POINTL a, b;
    std::size_t pixels;
  };
  const FarCase cases[] = {
      {"horizontal across", {lo, 5}, {hi, 5}, 64},
      {"vertical across", {7, hi}, {7, lo}, 48},
      {"diagonal through the corner", {-1000000000, -1000000000}, {1000000000, 1000000000}, 48},
      {"from one far corner to the other", {lo, lo}, {hi, hi}, 48},
      {"misses below", {lo, -1}, {hi, -1}, 0},
      {"into the image from afar", {-2000000000, -700000000}, {30, 20}, 31},
  };
  for (const FarCase& c : cases) {
    const std::set<Pixel> got = Rasterised(c.a, c.b, 64, 48);
    EXPECT_EQ(got, ReferenceLine(c.a, c.b, 64, 48)) << c.name;
    EXPECT_EQ(got.size(), c.pixels) << c.name;
  }

  std::mt19937 random(5);
  std::uniform_int_distribution<LONG> far(lo, hi), near(-20, 80);
  for (int i = 0; i < 20000; ++i) {
    // One end far away, the other near, so that most lines cross the image.
    const POINTL a{far(random), far(random)}, b{near(random), near(random)};
    ASSERT_EQ(Rasterised(a, b, 64, 48), ReferenceLine(a, b, 64, 48))
        << "(" << a.x << "," << a.y << ")-(" << b.x << "," << b.y << ")";
  }
}

TEST(LinePixels, EmptyImageHasNoPixels) {
  EXPECT_TRUE(LinePixels({0, 0}, {5, 5}, 0, 10).empty());
  EXPECT_TRUE(LinePixels({0, 0}, {5, 5}, 10, -1).empty());
}

// ---------------------------------------------------------------------------
// Whole passes
// ---------------------------------------------------------------------------
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

std::uint32_t Opaque(LONG index) { return 0xFF000000u | ColorIndexToRgb(index); }

// The image as a naive painter makes it: white, then every primitive in
// order, a line as its LinePixels, a fill as its clipped rectangle.
std::vector<std::uint32_t> PaintNaively(const PsRecording& rec, LONG width, LONG height) {
  std::vector<std::uint32_t> image(static_cast<std::size_t>(width) * height, kWhite);
  auto at = [&](LONG x, LONG y) -> std::uint32_t& {
    return image[static_cast<std::size_t>(height - 1 - y) * width + x];
  };
  std::uint32_t color = Opaque(CLR_NEUTRAL);
  for (const PsPrimitive& op : rec.ops) {
    if (op.op == PsOp::Color) color = Opaque(op.a);
    if (op.op == PsOp::Line)
      for (POINTL p : LinePixels(op.q, op.p, width, height)) at(p.x, p.y) = color;
    if (op.op == PsOp::Fill)
      for (LONG y = std::max<LONG>(op.p.y, 0); y < std::min(op.q.y, height); ++y)
        for (LONG x = std::max<LONG>(op.p.x, 0); x < std::min(op.q.x, width); ++x) at(x, y) = Opaque(op.a);
  }
  return image;
}

std::vector<std::uint32_t> Rasterise(const PsRecording& rec, LONG width, LONG height,
                                     const GlyphAtlas* font = nullptr, unsigned helpers = 0) {
  PsImage image;
  RasterScratch scratch;
  RasterisePass(rec, font, width, height, image, scratch, nullptr, helpers);
  EXPECT_EQ(image.width, width);
  EXPECT_EQ(image.height, height);
  return image.pixels;
}

// A recording made through the Gpi calls of a memory presentation space.
class Recorder {
 public:
  Recorder(LONG width, LONG height) : hps_(GpiCreateMemoryPS(width, height)) {}
  ~Recorder() { WinReleasePS(hps_); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void Fill(LONG x0, LONG y0, LONG x1, LONG y1, LONG color) {
    const RECTL rect{x0, y0, x1, y1};
    WinFillRect(hps_, &rect, color);
  }
  void Color(LONG color) { GpiSetColor(hps_, color); }
  void Move(LONG x, LONG y) {
    const POINTL p{x, y};
    GpiMove(hps_, &p);
  }
  void LineTo(LONG x, LONG y) {
    const POINTL p{x, y};
    GpiLine(hps_, &p);
  }
  void Text(LONG x, LONG y, const char* text) {
    const POINTL p{x, y};
    GpiCharStringAt(hps_, &p, static_cast<LONG>(std::strlen(text)), text);
  }
  const PsRecording& Recording() const { return PsRecorded(hps_); }
  HPS Handle() const { return hps_; }

 private:
  HPS hps_;
};

TEST(RasterisePass, FillsClipAndOnlyWhatIsCoveredIsDrawn) {
  Recorder r(8, 6);
  r.Fill(2, 1, 5, 4, CLR_GREEN);        // columns 2..4, rows 1..3 from the bottom
  r.Fill(-100, 5, 100, 100, CLR_BLUE);  // the top row, clipped
  r.Fill(6, 3, 4, 5, CLR_RED);          // inverted: nothing
  const std::vector<std::uint32_t> image = Rasterise(r.Recording(), 8, 6);
  for (LONG y = 0; y < 6; ++y) {
    for (LONG x = 0; x < 8; ++x) {
      std::uint32_t expected = kWhite;
      if (y == 5)
        expected = Opaque(CLR_BLUE);
      else if (x >= 2 && x < 5 && y >= 1 && y < 4)
        expected = Opaque(CLR_GREEN);
      EXPECT_EQ(image[static_cast<std::size_t>(5 - y) * 8 + x], expected)
          << "pixel (" << x << "," << y << ")";
    }
  }
}

TEST(RasterisePass, EmptySizesGiveAnEmptyImage) {
  Recorder r(0, 0);
  r.Fill(0, 0, 10, 10, CLR_RED);
  r.Move(0, 0);
  r.LineTo(5, 5);
  EXPECT_TRUE(Rasterise(r.Recording(), 0, 7).empty());
  EXPECT_TRUE(Rasterise(r.Recording(), 7, 0).empty());
  PsImage image;
  RasterScratch scratch;
  RasterisePass(r.Recording(), nullptr, -3, -3, image, scratch);
  EXPECT_EQ(image.width, 0);
  EXPECT_TRUE(image.pixels.empty());
}

// A pass of many polylines in several colours over a background, in both
// of the rasteriser's layouts (steep noise is drawn column by column,
// smooth curves row by row), at sizes that leave partial strips.
// Also when helper threads share the strips of a large image.
struct SeriesCase {
  const char* name;
  LONG width, height;
  bool noisy;
  unsigned helpers;
};

// Nine polylines over a dark background, then axes and a box across every
// strip boundary.
void DrawSeries(Recorder& r, const SeriesCase& c) {
  r.Fill(0, 0, c.width, c.height, CLR_DARKGRAY);
  std::mt19937 random(3);
  std::uniform_int_distribution<LONG> noise(-10, c.height + 10);
  for (LONG s = 1; s <= 9; ++s) {
    r.Color(s);
    for (LONG x = -5; x <= c.width + 5; ++x) {
      const LONG y = c.noisy ? noise(random)
                             : static_cast<LONG>(c.height / 2 + (c.height / 2.2) * std::sin(x * 0.01 * s));
      if (x == -5)
        r.Move(x, y);
      else
        r.LineTo(x, y);
    }
  }
  r.Color(CLR_BLUE);
  r.Move(0, c.height / 2);
  r.LineTo(c.width - 1, c.height / 2);
  r.Move(c.width / 2, 0);
  r.LineTo(c.width / 2, c.height - 1);
  r.Move(3, 3);
  r.LineTo(c.width - 4, c.height - 4);
}

TEST(RasterisePass, StripsGiveTheNaivePaintersImage) {
  using Case = SeriesCase;
  const Case cases[] = {
      {"noise", 203, 157, true, 0},
      {"smooth", 203, 157, false, 0},
      {"noise, narrow", 31, 90, true, 0},
      {"smooth, wide and low", 517, 13, false, 0},
      {"noise, large, shared", 1100, 700, true, 3},
      {"smooth, large, shared", 1100, 700, false, 2},
  };
  for (const Case& c : cases) {
    Recorder r(c.width, c.height);
    DrawSeries(r, c);
    EXPECT_TRUE(Rasterise(r.Recording(), c.width, c.height, nullptr, c.helpers) ==
                PaintNaively(r.Recording(), c.width, c.height))
        << c.name;
  }
}

TEST(RasterisePass, TextIsDrawnFromTheGlyphMasksAcrossStrips) {
  GlyphAtlas font;
  font.ascender = 2;
  Glyph& g = font.glyphs['A'];
  g.advance = 3;
  g.left = 0;
  g.top = 1;  // rows baseline + 1 and baseline
  g.width = 2;
  g.height = 2;
  g.coverage = {255, 128, 0, 255};
  Recorder r(64, 8);
  r.Fill(0, 0, 64, 8, CLR_BACKGROUND);
  r.Color(CLR_RED);
  r.Text(31, 3, "AA");  // glyphs at columns 31..32, across a strip edge, and 34..35
  const std::vector<std::uint32_t> image = Rasterise(r.Recording(), 64, 8, &font);
  auto at = [&](LONG x, LONG y) { return image[static_cast<std::size_t>(7 - y) * 64 + x]; };
  const std::uint32_t red = Opaque(CLR_RED);
  // Half coverage of red over white: green and blue at (255 * 127 + 127) / 255.
  const std::uint32_t half = 0xFF000000u | (0xFFu << 16) | (127u << 8) | 127u;
  for (LONG pen : {31, 34}) {
    EXPECT_EQ(at(pen, 4), red);
    EXPECT_EQ(at(pen + 1, 4), half);
    EXPECT_EQ(at(pen, 3), kWhite);
    EXPECT_EQ(at(pen + 1, 3), red);
  }
  int colored = 0;
  for (std::uint32_t p : image) colored += p != kWhite;
  EXPECT_EQ(colored, 6);
}

// The indexed picture's pixels as 0xFFRRGGBB, through each part's colours.
std::vector<std::uint32_t> Expand(const IndexedPicture& picture) {
  const auto w = static_cast<std::size_t>(picture.width), h = static_cast<std::size_t>(picture.height);
  std::vector<std::uint32_t> pixels(w * h, 0);
  for (const IndexedPart& part : picture.parts) {
    for (std::size_t y = 0; y < h; ++y)
      for (auto x = static_cast<std::size_t>(part.x0); x < static_cast<std::size_t>(part.x1); ++x) {
        const unsigned char index = picture.indexes[y * w + x];
        if (index >= part.colours.size()) {
          ADD_FAILURE() << "index " << int{index} << " past the part's colours";
          return {};
        }
        pixels[y * w + x] = 0xFF000000u | part.colours[index];
      }
  }
  return pixels;
}

// The indexed picture is RasterisePass's image, pixel for pixel, on one
// thread or shared, with text, and at sizes that leave partial strips;
// parts cover the image side by side.
TEST(RasteriseIndexed, GivesTheImageOfRasterisePass) {
  GlyphAtlas font;
  font.ascender = 2;
  Glyph& g = font.glyphs['A'];
  g.advance = 3;
  g.top = 1;
  g.width = 2;
  g.height = 2;
  g.coverage = {255, 128, 40, 255};
  const SeriesCase cases[] = {
      {"noise", 203, 157, true, 0},
      {"smooth, wide and low", 517, 13, false, 0},
      {"one column", 1, 40, true, 0},
      {"noise, large, shared", 1100, 700, true, 3},
      {"smooth, large, shared", 1100, 700, false, 5},
  };
  for (const SeriesCase& c : cases) {
    Recorder r(c.width, c.height);
    DrawSeries(r, c);
    r.Color(CLR_BLACK);
    r.Text(c.width / 3, c.height / 2, "AAAA");
    IndexedPicture picture;
    RasterScratch scratch;
    ASSERT_TRUE(RasteriseIndexed(r.Recording(), &font, c.width, c.height, picture, scratch, c.helpers))
        << c.name;
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    LONG next = 0;
    for (const IndexedPart& part : picture.parts) {
      EXPECT_EQ(part.x0, next) << c.name;
      next = part.x1;
    }
    EXPECT_EQ(next, c.width) << c.name;
    EXPECT_TRUE(Expand(picture) == Rasterise(r.Recording(), c.width, c.height, &font, c.helpers)) << c.name;
  }
}

TEST(RasteriseIndexed, RefusesMoreThan256ColoursAndEmptySizes) {
  // Every coverage level of black and of red over white: about 500 colours.
  GlyphAtlas font;
  font.ascender = 2;
  Glyph& g = font.glyphs['A'];
  g.advance = 128;
  g.top = 1;
  g.width = 128;
  g.height = 2;
  for (int i = 0; i < 256; ++i) g.coverage.push_back(static_cast<unsigned char>(i));
  Recorder r(300, 10);
  r.Fill(0, 0, 300, 10, CLR_BACKGROUND);
  r.Color(CLR_BLACK);
  r.Text(0, 5, "A");
  r.Color(CLR_RED);
  r.Text(150, 5, "A");
  IndexedPicture picture;
  RasterScratch scratch;
  EXPECT_FALSE(RasteriseIndexed(r.Recording(), &font, 300, 10, picture, scratch));
  EXPECT_TRUE(RasteriseIndexed(r.Recording(), &font, 0, 10, picture, scratch));
  EXPECT_TRUE(picture.parts.empty());
  EXPECT_TRUE(RasteriseIndexed(r.Recording(), &font, 300, -1, picture, scratch));
  EXPECT_EQ(picture.height, 0);
}

// The font the build baked is the one FreeType makes from the same file,
// and it is used for that file alone.
TEST(BakedDefaultFont, IsTheFontOfItsFileAndOfNoOther) {
  const std::string file = DefaultFontFile();
  const std::shared_ptr<const GlyphAtlas> built = BuildDefaultFont(1.0, file);
  if (built == nullptr) GTEST_SKIP() << "no font file at " << file;
  const std::shared_ptr<const GlyphAtlas> baked = BakedDefaultFont(file);
  ASSERT_NE(baked, nullptr) << "the build's font file changed since it was baked";
  EXPECT_EQ(baked->ascender, built->ascender);
  EXPECT_EQ(baked->descender, built->descender);
  EXPECT_EQ(baked->emHeight, built->emHeight);
  EXPECT_EQ(baked->maxCharInc, built->maxCharInc);
  EXPECT_EQ(baked->averageCharWidth, built->averageCharWidth);
  for (std::size_t c = 0; c < 128; ++c) {
    const Glyph &a = baked->glyphs[c], &b = built->glyphs[c];
    EXPECT_TRUE(a.advance == b.advance && a.left == b.left && a.top == b.top && a.width == b.width &&
                a.height == b.height && a.coverage == b.coverage)
        << "glyph " << c;
  }
  EXPECT_EQ(BakedDefaultFont(file + ".missing"), nullptr);
  EXPECT_EQ(BakedDefaultFont("./" + file), nullptr);
}

// ---------------------------------------------------------------------------
// Presentation
// ---------------------------------------------------------------------------
TEST(PsPresentPS, DrawsTheDefaultColourTableWithTheOriginAtTheLowerLeft) {
  const std::uint32_t table[16] = {
      0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0x000000,
      0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0xCCCCCC,
  };
  Recorder r(20, 3);
  for (LONG i = 0; i < 16; ++i) {
    r.Color(i);
    r.Move(i, 0);
    r.LineTo(i, 1);  // two pixels at the bottom of column i
  }
  const LONG others[] = {CLR_WHITE, CLR_BLACK, 16, -7};
  for (LONG i = 0; i < 4; ++i) {
    r.Color(others[i]);
    r.Move(16 + i, 0);
    r.LineTo(16 + i, 0);
  }
  ASSERT_TRUE(PsPresentPS(r.Handle()));
  const PsImage& image = PsLastImage(r.Handle());
  ASSERT_EQ(image.width, 20);
  ASSERT_EQ(image.height, 3);
  auto at = [&](LONG x, LONG y) { return image.pixels[static_cast<std::size_t>(2 - y) * 20 + x]; };
  for (LONG i = 0; i < 16; ++i) {
    EXPECT_EQ(at(i, 0), 0xFF000000u | table[i]) << "index " << i;
    EXPECT_EQ(at(i, 1), 0xFF000000u | table[i]) << "index " << i;
    EXPECT_EQ(at(i, 2), kWhite) << "index " << i;  // the top row is not drawn
  }
  EXPECT_EQ(at(16, 0), 0xFFFFFFFFu);  // CLR_WHITE
  EXPECT_EQ(at(17, 0), 0xFF000000u);  // CLR_BLACK
  EXPECT_EQ(at(18, 0), 0xFF000000u);  // beyond the table: black
  EXPECT_EQ(at(19, 0), 0xFF000000u);
  // The presented pass stays readable; the next one starts empty.
  EXPECT_FALSE(PsRecorded(r.Handle()).ops.empty());
}

// A pass ended without rasterising (for SVG) keeps its primitives and its
// size and leaves the last image as it was.
TEST(PsEndPass, KeepsThePassAndLeavesTheImage) {
  Recorder r(20, 3);
  r.Fill(0, 0, 20, 3, CLR_RED);
  ASSERT_TRUE(PsPresentPS(r.Handle()));
  r.Color(CLR_BLUE);
  r.Move(0, 0);
  r.LineTo(5, 0);
  ASSERT_TRUE(PsEndPass(r.Handle()));
  const PsRecording& pass = PsRecorded(r.Handle());
  ASSERT_EQ(pass.ops.size(), 3u);
  EXPECT_EQ(pass.ops[2].op, PsOp::Line);
  EXPECT_EQ(pass.width, 20);
  EXPECT_EQ(pass.height, 3);
  const PsImage& image = PsLastImage(r.Handle());
  ASSERT_EQ(image.pixels.size(), 60u);
  for (std::uint32_t p : image.pixels) EXPECT_EQ(p, Opaque(CLR_RED));  // the earlier pass, untouched
  EXPECT_FALSE(PsEndPass(nullptr));
}

}  // namespace
