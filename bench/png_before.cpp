#include "bench/png_before.h"

#include <zlib.h>

#include <algorithm>
#include <barrier>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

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

// Palette indexes by colour, filled as colours are met; at most 256 colours
// (a plot has its sixteen table colours and a few blends of the label text).
class Palette {
 public:
  Palette() {
    std::memset(values_, -1, sizeof values_);
    colours.reserve(256);
  }

  // The index of rgb, or -1 when it would be the 257th colour.
  int IndexOf(std::uint32_t rgb) {
    std::size_t slot = (rgb * 2654435761u) >> 22;  // 10 bits
    while (values_[slot] >= 0 && keys_[slot] != rgb) slot = (slot + 1) & (kSlots - 1);
    if (values_[slot] < 0) {
      if (colours.size() == 256) return -1;
      keys_[slot] = rgb;
      values_[slot] = static_cast<int>(colours.size());
      colours.push_back(rgb);
    }
    return values_[slot];
  }

  std::vector<std::uint32_t> colours;

 private:
  static constexpr std::size_t kSlots = 1024;
  std::uint32_t keys_[kSlots];
  int values_[kSlots];
};

// Row `src` as palette indexes; false when the image has more than 256
// colours. A pixel equal to its left neighbour takes its index.
bool IndexRow(const std::uint32_t* src, std::size_t width, Palette& palette, unsigned char* out) {
  std::uint32_t last = 0;
  int lastIndex = -1;
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint32_t c = src[x] & 0xFFFFFFu;
    if (c != last || lastIndex < 0) {
      lastIndex = palette.IndexOf(c);
      if (lastIndex < 0) return false;
      last = c;
    }
    out[x] = static_cast<unsigned char>(lastIndex);
  }
  return true;
}

void RgbRow(const std::uint32_t* src, std::size_t width, unsigned char* out) {
  for (std::size_t x = 0; x < width; ++x) {
    out[3 * x] = static_cast<unsigned char>(src[x] >> 16);
    out[3 * x + 1] = static_cast<unsigned char>(src[x] >> 8);
    out[3 * x + 2] = static_cast<unsigned char>(src[x]);
  }
}

// The number of runs of equal bytes in a row as it would be stored, plain
// or as its difference from the row above: deflate's run-length strategy
// codes a row in about one symbol a run.
std::size_t Runs(const unsigned char* row, std::size_t n) {
  std::size_t runs = 1;
  for (std::size_t i = 1; i < n; ++i) runs += row[i] != row[i - 1];
  return runs;
}
std::size_t RunsOfDifference(const unsigned char* row, const unsigned char* above, std::size_t n) {
  std::size_t runs = 1;
  for (std::size_t i = 1; i < n; ++i)
    runs += static_cast<unsigned char>(row[i] - above[i]) !=
            static_cast<unsigned char>(row[i - 1] - above[i - 1]);
  return runs;
}

// Filter byte and data of one stored row: "up" (the difference from the
// row above) when that makes fewer runs, else none.
void FilterRow(const unsigned char* row, const unsigned char* above, std::size_t n, unsigned char* out) {
  if (above != nullptr && RunsOfDifference(row, above, n) < Runs(row, n)) {
    out[0] = 2;
    for (std::size_t i = 0; i < n; ++i) out[1 + i] = static_cast<unsigned char>(row[i] - above[i]);
  } else {
    out[0] = 0;
    std::memcpy(out + 1, row, n);
  }
}

// Rows of the image are encoded in horizontal stripes, side by side on
// their own threads. zlib's RLE strategy only refers back to the previous
// byte, so cutting the stream at a stripe's end costs almost nothing.
constexpr std::size_t kMaxStripes = 4;
constexpr std::size_t kStripePixels = 256 * 1024;  // fewer are not worth a thread
constexpr std::size_t kBlock = 64 * 1024;          // stored bytes compressed at a time

// A stripe's input, working memory and result. The memory is allocated by
// the calling thread, so that the workers allocate next to nothing.
struct Stripe {
  std::size_t begin = 0, end = 0;    // rows
  Palette palette;                   // the colours as met in this stripe
  bool overflow = false;             // more than 256 of them
  unsigned char global[256] = {};    // the image's index of each of them
  std::vector<unsigned char> rows;   // a row and the one above it, as indexes or RGB
  std::vector<unsigned char> block;  // stored rows waiting for the compressor
  std::string deflated;              // a raw deflate stream, the last one final
  uLong adler = 1;                   // of the stored bytes
  std::size_t stored = 0;            // their count
  bool ok = true;
};

// Runs first(k) for every stripe k, then between() once, then second(k)
// for every stripe: stripe 0 on the calling thread, each other one on a
// thread of its own, started once for both halves. When the system refuses
// a thread, its stripes run here.
void RunStripes(std::size_t n, const std::function<void(std::size_t)>& first,
                const std::function<void()>& between, const std::function<void(std::size_t)>& second) {
  auto completion = [&between]() noexcept { between(); };
  std::barrier sync(static_cast<std::ptrdiff_t>(n), completion);
  std::vector<std::thread> threads;
  threads.reserve(n);
  std::size_t started = 1;
  for (; started < n; ++started) {
    try {
      threads.emplace_back([&, k = started] {
        first(k);
        sync.arrive_and_wait();
        second(k);
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  for (std::size_t k = started; k < n; ++k) sync.arrive_and_drop();
  first(0);
  for (std::size_t k = started; k < n; ++k) first(k);
  sync.arrive_and_wait();
  second(0);
  for (std::size_t k = started; k < n; ++k) second(k);
  for (std::thread& t : threads) t.join();
}

// zlib's working memory, written once when it is allocated. zlib reads
// parts of it before it writes them; on fresh pages each such write would
// copy the zero page, and with other threads running each copy stops
// every core that ran them to flush its address cache.
voidpf ZeroedAlloc(voidpf, uInt items, uInt size) {
  const std::size_t bytes = static_cast<std::size_t>(items) * size;
  void* p = std::malloc(bytes);
  if (p != nullptr) std::memset(p, 0, bytes);
  return p;
}
void ZeroedFree(voidpf, voidpf p) { std::free(p); }

// Compresses a stripe's stored rows a block at a time, so that no copy of
// the whole image is made.
class StripeDeflater {
 public:
  StripeDeflater(Stripe& stripe, std::size_t rowBytes) : stripe_(stripe), rowBytes_(rowBytes) {
    z_.zalloc = ZeroedAlloc;
    z_.zfree = ZeroedFree;
    // A 32K window and memory level 6: the RLE strategy uses neither the
    // window nor the hash, and the smaller hash is the quicker to keep.
    initialised_ = deflateInit2(&z_, 1, Z_DEFLATED, -15, 6, Z_RLE) == Z_OK;
    stripe_.ok = initialised_;
  }
  ~StripeDeflater() {
    if (initialised_) deflateEnd(&z_);
  }
  StripeDeflater(const StripeDeflater&) = delete;
  StripeDeflater& operator=(const StripeDeflater&) = delete;

  // Room for the next stored row: its filter byte and data.
  unsigned char* NextRow() {
    if (used_ + rowBytes_ + 1 > stripe_.block.size()) Feed(Z_NO_FLUSH);
    unsigned char* row = stripe_.block.data() + used_;
    used_ += rowBytes_ + 1;
    return row;
  }

  // Ends the stripe's stream: final for the last stripe, else on a byte
  // boundary so that the next stripe's stream can follow it.
  void Finish(bool last) { Feed(last ? Z_FINISH : Z_SYNC_FLUSH); }

 private:
  void Feed(int flush) {
    if (!stripe_.ok) return;
    stripe_.adler = adler32(stripe_.adler, stripe_.block.data(), static_cast<uInt>(used_));
    stripe_.stored += used_;
    z_.next_in = stripe_.block.data();
    z_.avail_in = static_cast<uInt>(used_);
    std::string& out = stripe_.deflated;
    int result = Z_OK;
    do {
      const std::size_t produced = out.size();
      out.resize(produced + kBlock);
      z_.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
      z_.avail_out = static_cast<uInt>(kBlock);
      result = deflate(&z_, flush);
      if (result == Z_STREAM_ERROR) stripe_.ok = false;
      out.resize(produced + kBlock - z_.avail_out);
    } while (stripe_.ok && (z_.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END)));
    used_ = 0;
  }

  Stripe& stripe_;
  z_stream z_{};
  bool initialised_ = false;
  std::size_t rowBytes_;
  std::size_t used_ = 0;
};

// Row y of the indexed image in the image's own palette, into out.
void GlobalRow(const unsigned char* local, const Stripe& stripe, std::size_t w, unsigned char* out) {
  for (std::size_t x = 0; x < w; ++x) out[x] = stripe.global[local[x]];
}

// Filters and compresses stripe k of the indexed image.
void DeflateIndexedStripe(const std::vector<Stripe>& stripes, std::size_t k, const unsigned char* indexes,
                          std::size_t w, Stripe& stripe) {
  StripeDeflater deflater(stripe, w);
  std::vector<unsigned char>& rows = stripe.rows;
  unsigned char* row = rows.data();
  unsigned char* above = nullptr;
  if (k > 0) {
    above = rows.data() + w;
    GlobalRow(indexes + (stripe.begin - 1) * w, stripes[k - 1], w, above);
  }
  for (std::size_t y = stripe.begin; y < stripe.end; ++y) {
    GlobalRow(indexes + y * w, stripe, w, row);
    FilterRow(row, above, w, deflater.NextRow());
    above = row;
    row = row == rows.data() ? rows.data() + w : rows.data();
  }
  deflater.Finish(k + 1 == stripes.size());
}

void DeflateRgbStripe(const std::uint32_t* pixels, std::size_t w, bool last, Stripe& stripe) {
  StripeDeflater deflater(stripe, 3 * w);
  std::vector<unsigned char>& rows = stripe.rows;
  unsigned char* row = rows.data();
  unsigned char* above = nullptr;
  if (stripe.begin > 0) {
    above = rows.data() + 3 * w;
    RgbRow(pixels + (stripe.begin - 1) * w, w, above);
  }
  for (std::size_t y = stripe.begin; y < stripe.end; ++y) {
    RgbRow(pixels + y * w, w, row);
    FilterRow(row, above, 3 * w, deflater.NextRow());
    above = row;
    row = row == rows.data() ? rows.data() + 3 * w : rows.data();
  }
  deflater.Finish(last);
}

// The image's palette from the stripes' own, in the order the colours are
// met; false when there are more than 256.
bool MergePalettes(std::vector<Stripe>& stripes, Palette& palette) {
  for (Stripe& stripe : stripes) {
    if (stripe.overflow) return false;
    for (std::size_t i = 0; i < stripe.palette.colours.size(); ++i) {
      const int index = palette.IndexOf(stripe.palette.colours[i]);
      if (index < 0) return false;
      stripe.global[i] = static_cast<unsigned char>(index);
    }
  }
  return true;
}

// The zlib stream of the image's stored rows, indexed when the palette
// holds every colour, else RGB; empty when zlib fails.
std::string Deflate(const std::uint32_t* pixels, std::size_t w, std::size_t h, Palette& palette,
                    bool& indexed) {
  const std::size_t count = std::min({kMaxStripes, h, std::max<std::size_t>(1, w * h / kStripePixels)});
  std::vector<Stripe> stripes(count);
  for (std::size_t k = 0; k < count; ++k) {
    stripes[k].begin = h * k / count;
    stripes[k].end = h * (k + 1) / count;
  }

  // Room for either kind of row, so that nothing is allocated between the
  // halves, and for the stripe's stream even when it does not compress.
  for (Stripe& s : stripes) {
    s.rows.resize(6 * w);
    s.block.resize(std::max(kBlock, 3 * w + 1));
    const std::size_t stored = (s.end - s.begin) * (3 * w + 1);
    s.deflated.reserve(stored + stored / 64 + 2 * kBlock);
  }
  const std::unique_ptr<unsigned char[]> indexes(new unsigned char[w * h]);
  RunStripes(
      count,
      [&](std::size_t k) {
        Stripe& s = stripes[k];
        for (std::size_t y = s.begin; y < s.end && !s.overflow; ++y)
          s.overflow = !IndexRow(pixels + y * w, w, s.palette, indexes.get() + y * w);
      },
      [&] { indexed = MergePalettes(stripes, palette); },
      [&](std::size_t k) {
        if (indexed)
          DeflateIndexedStripe(stripes, k, indexes.get(), w, stripes[k]);
        else
          DeflateRgbStripe(pixels, w, k + 1 == count, stripes[k]);
      });

  std::string out("\x78\x01", 2);  // deflate with a 32K window, fastest level
  uLong adler = 1;
  for (const Stripe& s : stripes) {
    if (!s.ok) return {};
    out += s.deflated;
    adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.stored));
  }
  Put32(out, static_cast<std::uint32_t>(adler));
  return out;
}

}  // namespace

std::string EncodePngBefore(const std::vector<std::uint32_t>& pixels, int width, int height) {
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return {};
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  Palette palette;
  bool indexed = false;
  const std::string compressed = Deflate(pixels.data(), w, h, palette, indexed);
  if (compressed.empty()) return {};

  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  // 8 bits, palette or RGB, deflate, adaptive filters, no interlace.
  header += indexed ? std::string("\x08\x03\x00\x00\x00", 5) : std::string("\x08\x02\x00\x00\x00", 5);
  Chunk(out, "IHDR", header);
  if (indexed) {
    std::string plte;
    for (std::uint32_t c : palette.colours) {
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
