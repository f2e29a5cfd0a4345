// The PNG encoder: libpng decodes its output to the very pixels given, in
// indexed colour up to 256 colours and in RGB beyond, also when the image
// is large enough to be encoded in stripes.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/png_encoder.h"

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

}  // namespace

TEST(PngEncoder, RoundTripsFewAndManyColours) {
  for (int colours : {1, 16, 256, 257, 5000}) {
    SCOPED_TRACE(colours);
    const int w = 97, h = 61;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] =
          0xFF000000u | static_cast<std::uint32_t>((i * 7919u) % static_cast<unsigned>(colours)) * 0x010203u;
    const Decoded d = Decode(EncodePng(pixels, w, h));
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
    const Decoded d = Decode(EncodePng(pixels, c.w, c.h));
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
  const std::string png = EncodePng(pixels, w, h);
  EXPECT_LT(png.size(), 8000u);
  EXPECT_TRUE(Decode(png).pixels == pixels);
}

TEST(PngEncoder, RefusesImpossibleSizes) {
  EXPECT_TRUE(EncodePng({}, 0, 10).empty());
  EXPECT_TRUE(EncodePng(std::vector<std::uint32_t>(5), 3, 2).empty());
}
