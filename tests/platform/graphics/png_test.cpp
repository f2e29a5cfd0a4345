// The PNG encoder: libpng decodes its output to the very pixels given, in
// indexed colour up to 256 colours and in RGB beyond, also when the image
// is large enough to be encoded in stripes, and the file does not depend
// on how its threads shared the work.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/presentation_space.h"
#include "platform/graphics/default_font.h"
#include "platform/graphics/png_encoder.h"
#include "platform/graphics/raster.h"

namespace {

struct Decoded {
  int width = 0, height = 0;
  bool indexed = false;
  std::vector<std::uint32_t> pixels;  // 0xFFRRGGBB
};

Decoded Decode(const std::string& png) {
  Decoded d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    ADD_FAILURE() << image.message;
    return d;
  }
  d.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB in memory on this machine
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << image.message;
    return d;
  }
  d.width = static_cast<int>(image.width);
  d.height = static_cast<int>(image.height);
  d.pixels = std::move(pixels);
  return d;
}

std::uint32_t Grey(std::uint32_t level) { return 0xFF000000u | (level & 0xFFu) * 0x010101u; }

// Something like a plot: a background, vertical strokes, horizontal grid
// lines and a few blended colours, each band of rows bringing colours of
// its own, so that stripes meet their colours in different orders.
std::vector<std::uint32_t> PlotLike(int w, int h, int colours) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, 0xFF404040u);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t& p = pixels[static_cast<std::size_t>(y) * w + x];
      if (x % 37 == 0) p = 0xFF0000FFu;
      if (y % 50 == 0) p = 0xFFFFFFFFu;
      if ((x + 3 * y) % 211 == 0) p = Grey(static_cast<std::uint32_t>((h - 1 - y) * colours / h));
    }
  return pixels;
}

// Runs of 1 to maxRun pixels in `colours` colours; each row after the first
// is the one above with a few runs laid over it, as a plot's rows are.
std::vector<std::uint32_t> Runs(int w, int h, int colours, int maxRun, unsigned seed) {
  std::mt19937 random(seed);
  auto colour = [&] { return 0xFF000000u | static_cast<std::uint32_t>(random() % colours) * 0x030507u; };
  auto run = [&](std::uint32_t* row, int x) {
    const std::uint32_t c = colour();
    const int end = std::min(w, x + 1 + static_cast<int>(random() % maxRun));
    for (; x < end; ++x) row[x] = c;
    return end;
  };
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
  for (int x = 0; x < w;) x = run(pixels.data(), x);
  for (int y = 1; y < h; ++y) {
    std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * w;
    std::copy(row - w, row, row);
    for (int k = 0; k < 3; ++k) run(row, static_cast<int>(random() % w));
  }
  return pixels;
}

void ExpectRoundTrip(const std::vector<std::uint32_t>& pixels, int w, int h, bool indexed) {
  const Decoded d = Decode(EncodePng(pixels, w, h).value());
  EXPECT_EQ(d.width, w);
  EXPECT_EQ(d.height, h);
  EXPECT_TRUE(d.pixels == pixels);
  EXPECT_EQ(d.indexed, indexed);
}

}  // namespace

TEST(PngEncoder, RoundTripsFewAndManyColours) {
  for (int colours : {1, 16, 256, 257, 5000}) {
    SCOPED_TRACE(colours);
    const int w = 97, h = 61;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] =
          0xFF000000u | static_cast<std::uint32_t>((i * 7919u) % static_cast<unsigned>(colours)) * 0x010203u;
    const Decoded d = Decode(EncodePng(pixels, w, h).value());
    EXPECT_EQ(d.pixels, pixels);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    EXPECT_EQ(d.indexed, colours <= 256);
  }
}

// Large images are encoded in stripes: colours first met in a later stripe,
// and a 257th colour met only in the last rows, still give the same image.
TEST(PngEncoder, RoundTripsImagesOfSeveralStripes) {
  struct Case {
    int w, h, colours;
    bool indexed;
  };
  // 254 greys (one of them the background), blue and white: 256 colours;
  // 255 greys make 257. Long thin images are cut into stripes of few rows.
  for (const Case& c : {Case{1280, 960, 200, true}, Case{1000, 700, 254, true}, Case{1280, 960, 255, false},
                        Case{1280, 960, 300, false}, Case{8192, 130, 100, true}, Case{1, 600000, 10, true}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.colours));
    const std::vector<std::uint32_t> pixels = PlotLike(c.w, c.h, c.colours);
    const Decoded d = Decode(EncodePng(pixels, c.w, c.h).value());
    EXPECT_EQ(d.width, c.w);
    EXPECT_EQ(d.height, c.h);
    EXPECT_TRUE(d.pixels == pixels);
    EXPECT_EQ(d.indexed, c.indexed);
  }
}

// Vertical strokes repeat row after row; stored as differences from the
// row above they cost next to nothing, while stored plain every row is a
// new run at every pixel.
TEST(PngEncoder, StoresRepeatedRowsCompactly) {
  const int w = 1280, h = 960;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = Grey(static_cast<std::uint32_t>(i % w * 7 % 16 * 16));
  const std::string png = EncodePng(pixels, w, h).value();
  EXPECT_LT(png.size(), 8000u);
  EXPECT_TRUE(Decode(png).pixels == pixels);
}

TEST(PngEncoder, RefusesImpossibleSizes) {
  EXPECT_FALSE(EncodePng({}, 0, 10));
  EXPECT_FALSE(EncodePng(std::vector<std::uint32_t>(5), 3, 2));
}

// Rows are compared 16 pixels at a time and their changes kept 64 to a
// word; runs longer than a match, than a recorded run and than 2^16; more
// runs than a stripe has room for; many stripes, with rows of changes
// across their boundaries.
TEST(PngEncoder, RoundTripsImagesOfEveryShape) {
  struct Case {
    int w, h, colours, maxRun;
    bool indexed;
  };
  for (const Case& c :
       {Case{1, 1, 1, 1, true}, Case{2, 1, 2, 1, true}, Case{1, 2, 2, 1, true}, Case{15, 9, 20, 4, true},
        Case{16, 9, 20, 4, true}, Case{17, 9, 20, 4, true}, Case{63, 9, 20, 9, true},
        Case{64, 9, 20, 9, true}, Case{65, 9, 20, 9, true}, Case{129, 7, 256, 2, true},
        Case{70001, 3, 3, 70000, true}, Case{700, 500, 200, 2, true}, Case{1031, 1029, 250, 40, true},
        Case{1031, 1029, 257, 40, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.colours));
    ExpectRoundTrip(Runs(c.w, c.h, c.colours, c.maxRun, static_cast<unsigned>(c.w + c.h)), c.w, c.h,
                    c.indexed);
  }
}

// A stripe's first row may be stored as its difference from the last row
// of the stripe before; here every 64th row holds a colour met nowhere
// else, and the row below differs from it only there.
TEST(PngEncoder, RoundTripsColoursMetOnlyAboveAStripe) {
  const int w = 1024, h = 1024;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, 0xFF202020u);
  const std::vector<std::uint32_t> base = Runs(w, 1, 10, 1, 3);
  for (int y = 63; y + 1 < h; y += 64) {
    std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * w;
    std::copy(base.begin(), base.end(), row);
    std::copy(base.begin(), base.end(), row + w);
    std::fill(row, row + 50, 0xFF00FF00u + static_cast<std::uint32_t>(y));
  }
  ExpectRoundTrip(pixels, w, h, true);
}

// However the threads share the stripes out, the file is the same, also
// when two images are encoded at once.
TEST(PngEncoder, WritesTheSameFileEveryTime) {
  const std::vector<std::uint32_t> indexed = Runs(1280, 960, 200, 30, 5);
  const std::vector<std::uint32_t> rgb = Runs(1280, 960, 400, 30, 6);
  const std::string first = EncodePng(indexed, 1280, 960).value(),
                    firstRgb = EncodePng(rgb, 1280, 960).value();
  for (int k = 0; k < 3; ++k) {
    std::string other;
    std::thread t([&] { other = EncodePng(rgb, 1280, 960).value(); });
    EXPECT_TRUE(EncodePng(indexed, 1280, 960).value() == first);
    t.join();
    EXPECT_TRUE(other == firstRgb);
  }
  EXPECT_TRUE(Decode(first).pixels == indexed);
}

// Every pixel a run of its own: more symbols than one block holds. And a
// row whose colours are met as often as the Fibonacci numbers say, which
// gives Huffman codes longer than deflate allows unless they are limited.
TEST(PngEncoder, RoundTripsNoiseAndSkewedColours) {
  std::mt19937 random(11);
  std::vector<std::uint32_t> noise(300 * 300);
  for (std::uint32_t& p : noise) p = 0xFF000000u | static_cast<std::uint32_t>(random() % 200) * 0x010305u;
  ExpectRoundTrip(noise, 300, 300, true);

  // With the block's end code (met once), 1, 2, 3, 5, 8... make the
  // deepest tree: a code of 20 bits.
  std::vector<int> left;  // how often each colour is still to come
  for (int a = 1, b = 2; left.size() < 20; b += a, a = b - a) left.push_back(a);
  std::vector<std::uint32_t> row;
  for (int last = -1;;) {
    // The commonest colour but the last one, so that no two neighbours match.
    int pick = -1;
    for (int c = 0; c < static_cast<int>(left.size()); ++c)
      if (c != last && left[c] > 0 && (pick < 0 || left[c] > left[pick])) pick = c;
    if (pick < 0) break;
    --left[pick];
    row.push_back(0xFF000000u | static_cast<std::uint32_t>(pick) * 0x0A0B0Cu);
    last = pick;
  }
  ExpectRoundTrip(row, static_cast<int>(row.size()), 1, true);
}

namespace {

// A pass like a plot's: a background, nine noisy polylines in the upper
// half, an axis, and in the lower half labels in the colours
// [first, first + count) of the table, down the columns from x.
struct Labels {
  LONG x;
  int first, count;
  const char* text;
};
void DrawPass(HPS hps, LONG w, LONG h, std::initializer_list<Labels> labels) {
  const RECTL all{0, 0, w, h};
  WinFillRect(hps, &all, CLR_WHITE);
  std::mt19937 random(9);
  std::uniform_int_distribution<LONG> noise(h / 2, h - 1);
  for (LONG s = 1; s <= 9; ++s) {
    GpiSetColor(hps, s);
    for (LONG x = 0; x < w; ++x) {
      const POINTL p{x, noise(random)};
      if (x == 0)
        GpiMove(hps, &p);
      else
        GpiLine(hps, &p);
    }
  }
  GpiSetColor(hps, CLR_BLACK);
  const POINTL a{0, h / 2}, b{w - 1, h / 2};
  GpiMove(hps, &a);
  GpiLine(hps, &b);
  for (const Labels& l : labels)
    for (int k = 0; k < l.count; ++k) {
      GpiSetColor(hps, l.first + k);
      const POINTL at{l.x, static_cast<LONG>(14 * k)};
      GpiCharStringAt(hps, &at, static_cast<LONG>(std::strlen(l.text)), l.text);
    }
}

}  // namespace

// A pass ended for a file and written from palette indexes gives the very
// file that the same pass presented as an image gives: for a plot, for
// tiny pictures, with more than 256 colours in the picture but not in any
// thread's columns (an RGB file from the indexes), and with more than 256
// in one thread's columns (the pass is then rasterised as an image).
TEST(PngEncoder, AnIndexedPassGivesTheFileOfItsImage) {
  struct Case {
    const char* name;
    LONG w, h;
    std::initializer_list<Labels> labels;
    bool parts;    // within each thread's columns at most 256 colours
    bool indexed;  // and in the whole picture
  };
  // A label of letters blends black with white in some 150 ways.
  const char* words = "0.25 1e-3 Tessary";
  const Case cases[] = {
      {"plot", 1280, 960, {{20, 7, 1, "0.25"}, {600, 7, 1, "-1.5e+02"}}, true, true},
      {"one pixel", 1, 1, {}, true, true},
      {"a few rows", 65, 3, {{0, 7, 1, "8"}}, true, true},
      {"words apart, on different threads' columns",
       1280,
       960,
       {{20, 7, 1, words}, {700, 1, 1, words}},
       true,
       false},
      {"words together", 1280, 960, {{20, 1, 7, words}}, false, false},
  };
  // The labels' own font, whether or not the toolkit has started.
  PsSetDefaultFont(BuildDefaultFont(1.0, DefaultFontFile()));
  for (const Case& c : cases) {
    const PsGuard image(GpiCreateMemoryPS(c.w, c.h)), file(PsCreateFilePS(c.w, c.h, 20000));
    DrawPass(image.Get(), c.w, c.h, c.labels);
    ASSERT_TRUE(PsPresentPS(image.Get()));
    DrawPass(file.Get(), c.w, c.h, c.labels);
    ASSERT_TRUE(PsEndPass(file.Get()));
    EXPECT_FALSE(PsPassPresented(file.Get()));
    const PsImage& pixels = PsLastImage(image.Get());
    const std::string expected = EncodePng(pixels.pixels, pixels.width, pixels.height).value();
    const IndexedPicture* picture = PsPassIndexed(file.Get());
    const std::string written =
        (picture != nullptr ? EncodePng(*picture) : EncodePng(PsPassImage(file.Get()).pixels, c.w, c.h))
            .value();
    EXPECT_TRUE(written == expected) << c.name;
    const Decoded d = Decode(written);
    EXPECT_TRUE(d.pixels == pixels.pixels) << c.name;
    EXPECT_EQ(picture != nullptr, c.parts) << c.name;
    EXPECT_EQ(d.indexed, c.indexed) << c.name;
  }
  PsSetDefaultFont(nullptr);
}
