/*
 * Turns 32-bit pixels into the bytes of a PNG file with 8-bit RGB colour. EncodePng packs the rows
 * into one buffer, deflates it in a single zlib call and wraps the result in chunks, which Chunk
 * frames with the big-endian numbers of Put32. Unusable dimensions and zlib errors both give an
 * empty string.
 */
#include "platform/png_encoder.h"

#include <zlib.h>

#include <cstring>

namespace {

// Most significant byte first: 800 is 0x00000320 and goes out as 00 00 03 20.
void Put32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
  out.append(bytes, 4);
}

void Chunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length field, because the CRC covers the type and data only.
  const std::size_t start = out.size();
  out.append(type, 4);
  out += data;
  // Fetched after the appends, which may move the string's storage.
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
  Put32(out, static_cast<std::uint32_t>(crc32(0L, bytes, static_cast<uInt>(out.size() - start))));
}

}  // namespace

std::string EncodePng(const std::vector<std::uint32_t>& pixels, int width, int height) {
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return {};
  // Three colour bytes per pixel plus the leading filter byte: a width of 4 gives 13.
  const std::size_t stride = static_cast<std::size_t>(width) * 3 + 1;
  std::vector<unsigned char> raw(stride * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    unsigned char* row = raw.data() + stride * static_cast<std::size_t>(y);
    row[0] = 0;  // filter: none
    const std::uint32_t* src = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      row[1 + 3 * x] = static_cast<unsigned char>(src[x] >> 16);
      row[2 + 3 * x] = static_cast<unsigned char>(src[x] >> 8);
      row[3 + 3 * x] = static_cast<unsigned char>(src[x]);
    }
  }

  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return {};
  // deflateBound gives the worst case for this input, so one deflate call with Z_FINISH has room
  // to complete the stream.
  std::string compressed(deflateBound(&z, static_cast<uLong>(raw.size())), '\0');
  z.next_in = raw.data();
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(compressed.data());
  z.avail_out = static_cast<uInt>(compressed.size());
  const int result = deflate(&z, Z_FINISH);
  const std::size_t produced = compressed.size() - z.avail_out;
  deflateEnd(&z);
  if (result != Z_STREAM_END) return {};
  compressed.resize(produced);

  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter method, no interlace
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", compressed);
  Chunk(out, "IEND", std::string());
  return out;
}
