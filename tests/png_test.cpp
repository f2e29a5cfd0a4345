// The PNG encoder: decoding its output gives back the pixels, in indexed
// colour for a plot's few colours and in RGB beyond 256 colours.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/png_encoder.h"

namespace {

std::uint32_t Be32(const std::string& s, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// A decoder for exactly what the encoder writes: no filters, 8-bit depth.
std::vector<std::uint32_t> Decode(const std::string& png, int& width, int& height) {
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string idat, plte;
  int type = -1;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t n = Be32(png, at);
    const std::string kind = png.substr(at + 4, 4);
    const std::string data = png.substr(at + 8, n);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(png.data() + at + 4), static_cast<uInt>(n + 4)));
    EXPECT_EQ(Be32(png, at + 8 + n), crc) << kind;
    if (kind == "IHDR") {
      width = static_cast<int>(Be32(data, 0));
      height = static_cast<int>(Be32(data, 4));
      type = data[9];
    }
    if (kind == "PLTE") plte = data;
    if (kind == "IDAT") idat += data;
    at += 12 + n;
  }
  const std::size_t bpp = type == 3 ? 1 : 3;
  std::vector<unsigned char> raw((static_cast<std::size_t>(width) * bpp + 1) * static_cast<std::size_t>(height));
  uLongf size = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), static_cast<uLong>(idat.size())),
            Z_OK);
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = raw.data() + (static_cast<std::size_t>(width) * bpp + 1) * static_cast<std::size_t>(y);
    EXPECT_EQ(row[0], 0);
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = type == 3 ? reinterpret_cast<const unsigned char*>(plte.data()) + 3 * row[1 + x]
                                         : row + 1 + 3 * x;
      pixels.push_back(0xFF000000u | (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) |
                       p[2]);
    }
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
      pixels[i] = 0xFF000000u | static_cast<std::uint32_t>((i * 7919u) % static_cast<unsigned>(colours)) * 0x010203u;
    const std::string png = EncodePng(pixels, w, h);
    ASSERT_FALSE(png.empty());
    int dw = 0, dh = 0;
    EXPECT_EQ(Decode(png, dw, dh), pixels);
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
  }
}

TEST(PngEncoder, RefusesImpossibleSizes) {
  EXPECT_TRUE(EncodePng({}, 0, 10).empty());
  EXPECT_TRUE(EncodePng(std::vector<std::uint32_t>(5), 3, 2).empty());
}
