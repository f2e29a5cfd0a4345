#include "bench/png_before.h"

#include <zlib.h>

#include <cstring>

namespace {

void Put32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
  out.append(bytes, 4);
}

void Chunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.append(type, 4);
  out += data;
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
  Put32(out, static_cast<std::uint32_t>(crc32(0L, bytes, static_cast<uInt>(out.size() - start))));
}

}  // namespace

namespace {

// Indexes of the image's colours when there are at most 256 of them (a plot
// has its sixteen table colours and a few blends of the label text).
bool BuildPalette(const std::vector<std::uint32_t>& pixels, std::size_t count,
                  std::vector<std::uint32_t>& palette, std::vector<unsigned char>& indexes) {
  constexpr std::size_t kSlots = 1024;
  std::uint32_t keys[kSlots];
  int values[kSlots];
  std::memset(values, -1, sizeof values);
  indexes.resize(count);
  std::uint32_t last = 0;
  int lastIndex = -1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t c = pixels[i] & 0xFFFFFFu;
    if (c != last || lastIndex < 0) {
      std::size_t slot = (c * 2654435761u) >> 22;  // 10 bits
      while (values[slot] >= 0 && keys[slot] != c) slot = (slot + 1) & (kSlots - 1);
      if (values[slot] < 0) {
        if (palette.size() == 256) return false;
        keys[slot] = c;
        values[slot] = static_cast<int>(palette.size());
        palette.push_back(c);
      }
      last = c;
      lastIndex = values[slot];
    }
    indexes[i] = static_cast<unsigned char>(lastIndex);
  }
  return true;
}

std::string Deflate(const std::vector<unsigned char>& raw) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return {};
  std::string compressed(deflateBound(&z, static_cast<uLong>(raw.size())), '\0');
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(compressed.data());
  z.avail_out = static_cast<uInt>(compressed.size());
  const int result = deflate(&z, Z_FINISH);
  const std::size_t produced = compressed.size() - z.avail_out;
  deflateEnd(&z);
  if (result != Z_STREAM_END) return {};
  compressed.resize(produced);
  return compressed;
}

}  // namespace

std::string EncodePngBefore(const std::vector<std::uint32_t>& pixels, int width, int height) {
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return {};
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  std::vector<std::uint32_t> palette;
  std::vector<unsigned char> indexes;
  const bool indexed = BuildPalette(pixels, w * h, palette, indexes);

  const std::size_t stride = (indexed ? w : w * 3) + 1;
  std::vector<unsigned char> raw(stride * h);
  for (std::size_t y = 0; y < h; ++y) {
    unsigned char* row = raw.data() + stride * y;
    row[0] = 0;  // filter: none
    if (indexed) {
      std::memcpy(row + 1, indexes.data() + y * w, w);
      continue;
    }
    const std::uint32_t* src = pixels.data() + y * w;
    for (std::size_t x = 0; x < w; ++x) {
      row[1 + 3 * x] = static_cast<unsigned char>(src[x] >> 16);
      row[2 + 3 * x] = static_cast<unsigned char>(src[x] >> 8);
      row[3 + 3 * x] = static_cast<unsigned char>(src[x]);
    }
  }
  const std::string compressed = Deflate(raw);
  if (compressed.empty()) return {};

  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  // 8 bits, palette or RGB, deflate, no filter method, no interlace.
  header += indexed ? std::string("\x08\x03\x00\x00\x00", 5) : std::string("\x08\x02\x00\x00\x00", 5);
  Chunk(out, "IHDR", header);
  if (indexed) {
    std::string plte;
    for (std::uint32_t c : palette) {
      plte += static_cast<char>(c >> 16);
      plte += static_cast<char>(c >> 8);
      plte += static_cast<char>(c);
    }
    Chunk(out, "PLTE", plte);
  }
  Chunk(out, "IDAT", compressed);
  Chunk(out, "IEND", std::string());
  return out;
}
