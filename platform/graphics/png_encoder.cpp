// The PNG encoder. Sections: chunks; palette; changes along a row; the
// run-length deflate writer (Adler-32 by runs, bits, Huffman codes,
// blocks); stripes and their two passes; RGB stripes (zlib); stripes on
// threads and working memory; EncodePng.
#include "platform/graphics/png_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/graphics/palette.h"
#include "platform/graphics/raster.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace {

// ---- Chunks ----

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

// ---- Changes along a row ----

// Bit i of a row's change mask is set where pixel i + 1 starts a new run,
// so the mask of a row of w pixels has w - 1 bits; bit i of its `same`
// mask is set where pixel i equals the one above it.
std::size_t MaskWords(std::size_t w) { return (w + 62) / 64; }
std::size_t SameWords(std::size_t w) { return (w + 63) / 64; }

// Working memory for a row's masks: its plain changes, those of the row
// above, its pixels equal to those above, and the changes of its
// difference from the row above ("up").
struct RowMasks {
  static std::size_t Words(std::size_t w) { return 3 * MaskWords(w) + SameWords(w); }
  RowMasks(std::uint64_t* memory, std::size_t w)
      : plain(memory),
        abovePlain(plain + MaskWords(w)),
        up(abovePlain + MaskWords(w)),
        same(up + MaskWords(w)) {}
  std::uint64_t *plain, *abovePlain, *up, *same;
};

// Row p's plain changes into `plain` and, when kSame, its pixels equal to
// those of the row above, a, into `same`.
template <bool kSame>
void PlainAndSame(const std::uint32_t* p, const std::uint32_t* a, std::size_t w, std::uint64_t* plain,
                  std::uint64_t* same) {
  const std::size_t n = w - 1;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen pixels at a time, the bits gathered a word at a time.
  auto load = [](const std::uint32_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
  auto bits = [](__m128i e0, __m128i e1, __m128i e2, __m128i e3) {
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(e0, e1), _mm_packs_epi32(e2, e3));
    return static_cast<std::uint64_t>(_mm_movemask_epi8(bytes));
  };
  std::uint64_t plainWord = 0, sameWord = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i p0 = load(p + i), p1 = load(p + i + 4), p2 = load(p + i + 8), p3 = load(p + i + 12);
    const std::uint64_t equal =
        bits(_mm_cmpeq_epi32(p0, load(p + i + 1)), _mm_cmpeq_epi32(p1, load(p + i + 5)),
             _mm_cmpeq_epi32(p2, load(p + i + 9)), _mm_cmpeq_epi32(p3, load(p + i + 13)));
    plainWord |= (~equal & 0xFFFFu) << (i % 64);
    if (kSame)
      sameWord |= bits(_mm_cmpeq_epi32(p0, load(a + i)), _mm_cmpeq_epi32(p1, load(a + i + 4)),
                       _mm_cmpeq_epi32(p2, load(a + i + 8)), _mm_cmpeq_epi32(p3, load(a + i + 12)))
                  << (i % 64);
    if (i % 64 == 48) {
      plain[i / 64] = plainWord;
      if (kSame) same[i / 64] = sameWord;
      plainWord = sameWord = 0;
    }
  }
  // The word begun, if any, and the ones after it.
  std::fill(plain + i / 64, plain + MaskWords(w), 0);
  if (kSame) std::fill(same + i / 64, same + SameWords(w), 0);
  if (i % 64 != 0) {
    plain[i / 64] = plainWord;
    if (kSame) same[i / 64] = sameWord;
  }
#else
  std::fill(plain, plain + MaskWords(w), 0);
  if (kSame) std::fill(same, same + SameWords(w), 0);
#endif
  for (; i < w; ++i) {
    if (i < n) plain[i / 64] |= static_cast<std::uint64_t>(p[i] != p[i + 1]) << (i % 64);
    if (kSame) same[i / 64] |= static_cast<std::uint64_t>(p[i] == a[i]) << (i % 64);
  }
}

// The number of bits set (std::popcount is a library call on the base
// instruction set).
std::uint64_t Ones(std::uint64_t x) {
  x -= x >> 1 & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + (x >> 2 & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return x * 0x0101010101010101u >> 56;
}

// The number of runs in a row of w pixels with this change mask.
std::size_t RunCount(const std::uint64_t* mask, std::size_t w) {
  std::size_t runs = 1;
  for (std::size_t j = 0; j < MaskWords(w); ++j) runs += Ones(mask[j]);
  return runs;
}

// Row p's masks, a being the row above (nullptr for the image's first
// row) whose plain changes are m.plain on entry; true when the row is best
// stored "up", as its difference from the row above, false for plain.
// The difference is 0 where a pixel equals the one above, elsewhere a
// function of the two colours, so it changes between pixels i and i + 1
// unless both equal the ones above or neither row changes there.
bool ChooseFilter(const std::uint32_t* p, const std::uint32_t* a, std::size_t w, RowMasks& m) {
  std::swap(m.plain, m.abovePlain);
  if (a == nullptr) {
    PlainAndSame<false>(p, nullptr, w, m.plain, nullptr);
    return false;
  }
  PlainAndSame<true>(p, a, w, m.plain, m.same);
  const std::size_t words = MaskWords(w), sameWords = SameWords(w);
  for (std::size_t j = 0; j < words; ++j) {
    const std::uint64_t nextSame = m.same[j] >> 1 | (j + 1 < sameWords ? m.same[j + 1] << 63 : 0);
    m.up[j] = ~((m.same[j] & nextSame) | ~(m.plain[j] | m.abovePlain[j]));
  }
  return RunCount(m.up, w) < RunCount(m.plain, w);
}

// Calls f(first, length) for each run of the row, left to right.
template <typename F>
void ForEachRun(const std::uint64_t* mask, std::size_t w, F&& f) {
  std::size_t start = 0;
  for (std::size_t j = 0; j < MaskWords(w); ++j) {
    for (std::uint64_t m = mask[j]; m != 0; m &= m - 1) {
      const std::size_t end = j * 64 + static_cast<std::size_t>(std::countr_zero(m)) + 1;
      f(start, end - start);
      start = end;
    }
  }
  f(start, w - start);
}

// ---- The run-length deflate writer ----

// Adler-32 of the stored bytes, kept a run at a time: n bytes of value b
// add n*b to s1 and n*s1 + b*n(n+1)/2 to s2, modulo 65521. The sums are
// reduced only when more than 2^24 bytes have been added: until then s1
// stays below 2^33 and s2 grows by less than 2^57.
class RunAdler {
 public:
  void Add(std::uint64_t b, std::uint64_t n) {
    if (pending_ + n > kPending) {
      Reduce();
      if (n > kPending) {
        const std::uint64_t triangle =
            n % 2 == 0 ? n / 2 % kBase * ((n + 1) % kBase) : n % kBase * ((n + 1) / 2 % kBase);
        s2_ = (s2_ + n % kBase * s1_ + b * (triangle % kBase)) % kBase;
        s1_ = (s1_ + n % kBase * b) % kBase;
        return;
      }
    }
    s2_ += n * s1_ + b * (n * (n + 1) / 2);
    s1_ += n * b;
    pending_ += n;
  }
  std::uint32_t Value() {
    Reduce();
    return static_cast<std::uint32_t>(s2_ << 16 | s1_);
  }

 private:
  void Reduce() {
    s1_ %= kBase;
    s2_ %= kBase;
    pending_ = 0;
  }

  static constexpr std::uint64_t kBase = 65521;
  static constexpr std::uint64_t kPending = std::uint64_t{1} << 24;
  std::uint64_t s1_ = 1, s2_ = 0, pending_ = 0;
};

// Bytes written through a pointer into room made beforehand. Unlike a
// string's, the room is not cleared, so its pages are touched only as the
// bytes are written.
class Bytes {
 public:
  // Starts in `capacity` bytes of memory owned elsewhere.
  void Borrow(unsigned char* memory, std::size_t capacity) {
    data_ = memory;
    capacity_ = capacity;
    size_ = 0;
  }

  // Room for n bytes after the first size().
  unsigned char* Room(std::size_t n) {
    if (capacity_ - size_ < n) {
      const std::size_t capacity = std::max(2 * capacity_, size_ + n);
      std::unique_ptr<unsigned char[]> owned(new unsigned char[capacity]);
      if (size_ > 0) std::memcpy(owned.get(), data_, size_);
      owned_.swap(owned);
      data_ = owned_.get();
      capacity_ = capacity;
    }
    return data_ + size_;
  }
  // The first n bytes, n no more than the room made.
  void Resize(std::size_t n) { size_ = n; }

  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  unsigned char* data_ = nullptr;
  std::unique_ptr<unsigned char[]> owned_;
  std::size_t size_ = 0, capacity_ = 0;
};

// Bits into bytes, least significant first. Copied into a local for a long
// run of Put, it stays in registers (its stores could otherwise alias its
// members).
class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(&out), written_(out.size()) {}

  // Room for `bytes` more whole bytes; each Put may store 8 bytes ahead.
  void MakeRoom(std::size_t bytes) {
    out_->Resize(written_);
    at_ = out_->Room(bytes + 8);
  }

  // The low `count` bits of value (no others set), count <= 32. The bits
  // are stored 8 bytes at a time and the whole bytes among them kept, so
  // that nothing depends on a branch.
  void Put(std::uint32_t value, unsigned count) {
    bits_ |= static_cast<std::uint64_t>(value) << count_;
    count_ += count;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(at_, &bits_, 8);
    } else {
      for (unsigned i = 0; i < 8; ++i) at_[i] = static_cast<unsigned char>(bits_ >> 8 * i);
    }
    const unsigned bytes = count_ / 8;
    at_ += bytes;
    written_ += bytes;
    bits_ >>= 8 * bytes;
    count_ %= 8;
  }

  // Pads the last byte with zero bits, then appends whole bytes.
  void AlignToByte(const char* bytes, std::size_t n) {
    if (count_ > 0) {
      *at_++ = static_cast<unsigned char>(bits_);
      ++written_;
    }
    bits_ = 0;
    count_ = 0;
    std::memcpy(at_, bytes, n);
    written_ += n;
    out_->Resize(written_);
  }

 private:
  Bytes* out_;
  std::size_t written_;
  unsigned char* at_ = nullptr;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
};

constexpr int kLiteralCodes = 286;  // literals, end of block, 29 length codes
constexpr int kEndOfBlock = 256;
constexpr int kMaxMatch = 258;
constexpr int kMatchSymbols = 2 * kMaxMatch + 2;  // symbols: literals, then kMaxMatch + 1 + length

// Huffman code lengths for counts[0..n), none longer than limit; 0 for
// symbols that do not occur. When the longest code is too long the counts
// are halved until it fits. Two symbols at least get a code, so that the
// code is always complete.
void HuffmanLengths(const std::uint32_t* counts, int n, unsigned limit, unsigned char* lengths) {
  constexpr int kMaxSymbols = kLiteralCodes;
  std::array<int, kMaxSymbols> symbols{};
  std::array<std::uint64_t, 2 * kMaxSymbols> weight{};
  std::array<int, 2 * kMaxSymbols> parent{};
  std::array<unsigned, 2 * kMaxSymbols> depth{};
  int m = 0;
  for (int s = 0; s < n; ++s)
    if (counts[s] > 0) symbols[m++] = s;
  for (int s = 0; m < 2 && s < n; ++s)
    if (counts[s] == 0) symbols[m++] = s;
  std::array<std::uint64_t, kMaxSymbols> count{};
  for (int i = 0; i < m; ++i) count[i] = std::max<std::uint64_t>(1, counts[symbols[i]]);
  std::fill(lengths, lengths + n, 0);

  for (;;) {
    // Leaves sorted by count, then the inner nodes as they are made: both
    // queues stay sorted, so the two lightest nodes are at their heads.
    std::array<int, kMaxSymbols> order{};
    for (int i = 0; i < m; ++i) order[i] = i;
    std::sort(order.begin(), order.begin() + m, [&](int x, int y) { return count[x] < count[y]; });
    for (int i = 0; i < m; ++i) weight[i] = count[order[i]];
    int leaf = 0, inner = m;
    for (int next = m; next < 2 * m - 1; ++next) {
      for (int pick = 0; pick < 2; ++pick) {
        const bool takeLeaf = leaf < m && (inner == next || weight[leaf] <= weight[inner]);
        const int node = takeLeaf ? leaf++ : inner++;
        parent[node] = next;
        weight[next] = pick == 0 ? weight[node] : weight[next] + weight[node];
      }
    }
    // A node's parent is made after it, so depths fill in from the root down.
    depth[2 * m - 2] = 0;
    unsigned longest = 0;
    for (int i = 2 * m - 3; i >= 0; --i) {
      depth[i] = depth[parent[i]] + 1;
      if (i < m) longest = std::max(longest, depth[i]);
    }
    if (longest <= limit) {
      for (int i = 0; i < m; ++i) lengths[symbols[order[i]]] = static_cast<unsigned char>(depth[i]);
      return;
    }
    for (int i = 0; i < m; ++i) count[i] = count[i] >> 1 | 1;
  }
}

// Canonical codes for the lengths, bit-reversed for writing least
// significant bit first.
void CanonicalCodes(const unsigned char* lengths, int n, std::uint16_t* codes) {
  unsigned perLength[16] = {};
  for (int s = 0; s < n; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  unsigned next[16] = {};
  for (unsigned bits = 1, code = 0; bits < 16; ++bits) {
    code = (code + perLength[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int s = 0; s < n; ++s) {
    const unsigned bits = lengths[s];
    if (bits == 0) continue;
    const unsigned code = next[bits]++;
    unsigned reversed = 0;
    for (unsigned b = 0; b < bits; ++b) reversed |= (code >> b & 1u) << (bits - 1 - b);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
}

// Length codes: symbol (257-285), extra bits and their value for each match
// length 3-258.
struct LengthCode {
  std::uint16_t symbol = 0;
  std::uint8_t extraBits = 0;
  std::uint8_t extra = 0;
};
constexpr std::array<LengthCode, kMaxMatch + 1> MakeLengthCodes() {
  constexpr int kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr int kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  std::array<LengthCode, kMaxMatch + 1> codes{};
  // 258 has a code of its own (285); the one before it stops at 257.
  for (int c = 0; c < 29; ++c)
    for (int length = kBase[c]; length < kBase[c] + (1 << kExtra[c]) && length <= kMaxMatch; ++length)
      codes[length] = {static_cast<std::uint16_t>(257 + c), static_cast<std::uint8_t>(kExtra[c]),
                       static_cast<std::uint8_t>(length - kBase[c])};
  return codes;
}
constexpr std::array<LengthCode, kMaxMatch + 1> kLengthCodes = MakeLengthCodes();

// A raw deflate stream of runs of bytes, the way the zlib RLE strategy
// codes them: each run a literal and matches of distance 1 for the rest,
// in dynamic-Huffman blocks of up to kBlockSymbols symbols.
class RunDeflater {
 public:
  static constexpr std::size_t kBlockSymbols = 32 * 1024;

  // `symbols` is working memory of kBlockSymbols entries.
  RunDeflater(Bytes& out, std::uint16_t* symbols) : bits_(out), symbols_(symbols) {}

  // n more bytes of value b.
  void Put(unsigned char b, std::size_t n) {
    if (runLength_ > 0 && b == runByte_) {
      runLength_ += n;
      return;
    }
    EndRun();
    runByte_ = b;
    runLength_ = n;
  }

  // Ends the stream: final for the image's last stripe, else on a byte
  // boundary (an empty stored block) so that another stream can follow.
  void Finish(bool last) {
    EndRun();
    WriteBlock(last);
    bits_.MakeRoom(16);
    if (!last) bits_.Put(0, 3);
    bits_.AlignToByte("\x00\x00\xff\xff", last ? 0 : 4);
  }

  std::uint32_t Adler() { return adler_.Value(); }
  std::size_t Stored() const { return stored_; }

 private:
  // Symbols: a literal byte, or kMaxMatch + 1 + length for a match.
  void Symbol(unsigned s, unsigned code) {
    symbols_[used_++] = static_cast<std::uint16_t>(s);
    ++counts_[code];
    if (used_ == kBlockSymbols) WriteBlock(false);
  }

  void EndRun() {
    if (runLength_ == 0) return;
    adler_.Add(runByte_, runLength_);
    stored_ += runLength_;
    Symbol(runByte_, runByte_);
    std::size_t rest = runLength_ - 1;
    while (rest >= 3) {
      std::size_t take = std::min<std::size_t>(rest, kMaxMatch);
      if (rest - take > 0 && rest - take < 3) take = rest - 3;  // leave a whole match
      Symbol(static_cast<unsigned>(kMaxMatch + 1 + take), kLengthCodes[take].symbol);
      rest -= take;
    }
    for (; rest > 0; --rest) Symbol(runByte_, runByte_);
    runLength_ = 0;
  }

  void WriteBlock(bool final);

  BitWriter bits_;
  std::uint16_t* symbols_;
  std::size_t used_ = 0;
  std::uint32_t counts_[kLiteralCodes] = {};
  RunAdler adler_;
  std::size_t stored_ = 0;
  unsigned char runByte_ = 0;
  std::size_t runLength_ = 0;
};

// A dynamic-Huffman block of the waiting symbols. Matches are all at
// distance 1, so the distance code has two codes of one bit and uses the
// first.
void RunDeflater::WriteBlock(bool final) {
  counts_[kEndOfBlock] = 1;
  // The header takes at most 3 + 14 + 19 * 3 + 288 * (7 + 7) bits, each
  // symbol 15 + 5 + 1.
  bits_.MakeRoom(600 + 3 * used_);
  unsigned char lengths[kLiteralCodes + 2];
  HuffmanLengths(counts_, kLiteralCodes, 15, lengths);
  std::uint16_t codes[kLiteralCodes] = {};
  CanonicalCodes(lengths, kLiteralCodes, codes);
  int literals = kLiteralCodes;
  while (literals > 257 && lengths[literals - 1] == 0) --literals;
  lengths[literals] = lengths[literals + 1] = 1;  // the distance codes
  const int all = literals + 2;

  // The code lengths, run-length coded: 0-15 a length, 16 the previous one
  // 3-6 times (2 extra bits), 17 zero 3-10 times (3), 18 zero 11-138 times (7).
  unsigned char lengthSymbols[kLiteralCodes + 2];
  unsigned char lengthExtras[kLiteralCodes + 2];
  int symbolCount = 0;
  std::uint32_t lengthCounts[19] = {};
  auto emit = [&](unsigned symbol, unsigned extra) {
    lengthSymbols[symbolCount] = static_cast<unsigned char>(symbol);
    lengthExtras[symbolCount++] = static_cast<unsigned char>(extra);
    ++lengthCounts[symbol];
  };
  for (int i = 0; i < all;) {
    const unsigned value = lengths[i];
    int run = 1;
    while (i + run < all && lengths[i + run] == value) ++run;
    i += run;
    if (value == 0) {
      for (; run >= 11; run -= std::min(run, 138)) emit(18, static_cast<unsigned>(std::min(run, 138) - 11));
      if (run >= 3) {
        emit(17, static_cast<unsigned>(run - 3));
        run = 0;
      }
    } else {
      emit(value, 0);
      --run;
      for (; run >= 3; run -= std::min(run, 6)) emit(16, static_cast<unsigned>(std::min(run, 6) - 3));
    }
    for (; run > 0; --run) emit(value, 0);
  }
  unsigned char lengthLengths[19];
  HuffmanLengths(lengthCounts, 19, 7, lengthLengths);
  std::uint16_t lengthCodes[19] = {};
  CanonicalCodes(lengthLengths, 19, lengthCodes);
  static constexpr unsigned char kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
  int orderCount = 19;
  while (orderCount > 4 && lengthLengths[kOrder[orderCount - 1]] == 0) --orderCount;

  bits_.Put(final ? 1 : 0, 1);
  bits_.Put(2, 2);  // dynamic Huffman codes
  bits_.Put(static_cast<std::uint32_t>(literals - 257), 5);
  bits_.Put(1, 5);  // two distance codes
  bits_.Put(static_cast<std::uint32_t>(orderCount - 4), 4);
  for (int i = 0; i < orderCount; ++i) bits_.Put(lengthLengths[kOrder[i]], 3);
  static constexpr unsigned kExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
  for (int i = 0; i < symbolCount; ++i) {
    const unsigned s = lengthSymbols[i];
    bits_.Put(lengthCodes[s], lengthLengths[s]);
    if (kExtraBits[s] > 0) bits_.Put(lengthExtras[i], kExtraBits[s]);
  }

  // The bits of each symbol: a literal's code, or a length code with its
  // extra bits and distance code 0 (a zero bit).
  struct Bits {
    std::uint32_t value;
    unsigned count;
  };
  std::array<Bits, kMatchSymbols> table;
  for (unsigned s = 0; s < 256; ++s) table[s] = {codes[s], lengths[s]};
  for (unsigned length = 3; length <= kMaxMatch; ++length) {
    const LengthCode& c = kLengthCodes[length];
    table[kMaxMatch + 1 + length] = {codes[c.symbol] | static_cast<std::uint32_t>(c.extra)
                                                           << lengths[c.symbol],
                                     lengths[c.symbol] + c.extraBits + 1u};
  }
  BitWriter bits = bits_;
  for (std::size_t i = 0; i < used_; ++i) {
    const Bits& b = table[symbols_[i]];
    bits.Put(b.value, b.count);
  }
  bits.Put(codes[kEndOfBlock], lengths[kEndOfBlock]);
  bits_ = bits;
  used_ = 0;
  std::fill(std::begin(counts_), std::end(counts_), 0);
}

// ---- Stripes ----

// Rows of the image are encoded in horizontal stripes, each a deflate
// stream of its own that ends on a byte boundary, so that the streams
// join into one. Every match refers only to the previous byte, so cutting
// the stream costs only a block header and 5 bytes a stripe. Each stripe
// has two passes: the first finds its colours and its runs; the second,
// once its colours and those of the stripes above it are in the image's
// palette, writes its stream.
constexpr std::size_t kMaxThreads = 3;             // in a fresh process a fourth costs more than it saves
constexpr std::size_t kMaxStripes = 8;             // enough to share out; each costs a block header
constexpr std::size_t kStripePixels = 128 * 1024;  // fewer are not worth a stripe
constexpr std::size_t kBlock = 64 * 1024;          // stored RGB bytes compressed at a time

// A run of stored bytes as the first pass finds it, in the stripe's own
// palette: bits 0-13 its length, 14-15 its kind, 16-23 and 24-31 the
// indexes c and a (c alone is the byte for kByte).
enum RunKind : std::uint32_t { kByte, kColour, kDifference };  // c; colour c; colour c less colour a
constexpr std::size_t kMaxRecordedRun = (1u << 14) - 1;

// A stripe's input, working memory and result. The working memory is
// part of one block that is not cleared, so that each thread touches the
// pages it uses for the first time itself, side by side with the others.
struct Stripe {
  std::size_t begin = 0, end = 0;  // rows
  void* paletteMemory = nullptr;   // room for `palette`, made by the first pass
  Palette* palette = nullptr;      // the colours as met in this stripe
  bool overflow = false;           // more than 256 of them
  unsigned char global[256] = {};  // the image's index of each of them
  std::uint32_t* runs = nullptr;   // the first pass's runs, of rows [begin, resume)
  std::size_t runCapacity = 0, runCount = 0;
  std::size_t resume = 0;            // the first row left to the second pass
  std::vector<unsigned char> rows;   // RGB: a row and the one above it
  std::vector<unsigned char> block;  // RGB: stored rows waiting for zlib
  Bytes deflated;                    // a raw deflate stream, the last one final
  uLong adler = 1;                   // of the stored bytes
  std::size_t stored = 0;            // their count
  uLong crc = 0;                     // of `deflated`
  bool ok = true;
};

// A thread's working memory.
struct Worker {
  RowMasks masks;
  std::uint16_t* symbols;  // RunDeflater::kBlockSymbols of them
  std::uint32_t* rows;     // two rows of pixels, for a source that makes them
  std::size_t rowOf[2];    // the row each holds
};

constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

// The rows of an image held whole.
struct ImageRows {
  const std::uint32_t* pixels;
  std::size_t w;
  const std::uint32_t* Row(std::size_t y, Worker&) const { return pixels + y * w; }
};

// The rows of an indexed picture, made into pixels in the worker's two
// row buffers: a row and the one above it are at hand together.
struct IndexedRows {
  const IndexedPicture& picture;
  std::size_t w;
  const std::uint32_t* Row(std::size_t y, Worker& worker) const {
    const std::size_t slot = y & 1;
    std::uint32_t* row = worker.rows + slot * w;
    if (worker.rowOf[slot] != y) {
      const unsigned char* indexes = picture.indexes.get() + y * w;
      for (const IndexedPart& part : picture.parts) {
        const std::uint32_t* colours = part.colours.data();
        for (auto x = static_cast<std::size_t>(part.x0); x < static_cast<std::size_t>(part.x1); ++x)
          row[x] = 0xFF000000u | colours[indexes[x]];
      }
      worker.rowOf[slot] = y;
    }
    return row;
  }
};

void Record(Stripe& s, RunKind kind, unsigned c, unsigned a, std::size_t n) {
  const std::uint32_t key = kind << 14 | c << 16 | a << 24;
  for (; n > kMaxRecordedRun; n -= kMaxRecordedRun) s.runs[s.runCount++] = key | kMaxRecordedRun;
  s.runs[s.runCount++] = key | static_cast<std::uint32_t>(n);
}

// The byte of a recorded run in the image's palette.
unsigned char ByteOf(std::uint32_t run, const unsigned char* global) {
  const unsigned c = run >> 16 & 255, a = run >> 24;
  switch (run >> 14 & 3) {
    case kColour:
      return global[c];
    case kDifference:
      return static_cast<unsigned char>(global[c] - global[a]);
    default:
      return static_cast<unsigned char>(c);
  }
}

// The colours of rows [from, to) into the stripe's palette. m.plain ends
// as the plain changes of the last row.
template <class Rows>
void GatherColours(const Rows& rows, std::size_t w, std::size_t from, std::size_t to, Stripe& s,
                   Worker& worker) {
  RowMasks& m = worker.masks;
  for (std::size_t y = from; y < to && !s.overflow; ++y) {
    const std::uint32_t* row = rows.Row(y, worker);
    PlainAndSame<false>(row, nullptr, w, m.plain, nullptr);
    ForEachRun(m.plain, w, [&](std::size_t first, std::size_t) {
      if (!s.overflow) s.overflow = s.palette->IndexOf(row[first] & 0xFFFFFFu) < 0;
    });
  }
}

// The first pass over a stripe: its colours, and each row's filter and
// runs while there is room for them; the rest are left to the second pass.
template <class Rows>
void RecordStripe(const Rows& rows, std::size_t w, Stripe& s, Worker& worker) {
  RowMasks& m = worker.masks;
  s.palette = new (s.paletteMemory) Palette;
  auto colour = [&](std::uint32_t pixel) {
    const int index = s.palette->IndexOf(pixel & 0xFFFFFFu);
    s.overflow = s.overflow || index < 0;
    return static_cast<unsigned>(index & 255);
  };
  // The row above the stripe, for its changes and for its colours, which
  // the stripe's differences refer to.
  if (s.begin > 0) GatherColours(rows, w, s.begin - 1, s.begin, s, worker);
  const std::size_t rowRuns = w + 2 + w / kMaxRecordedRun;  // at most, with the filter byte
  for (std::size_t y = s.begin; y < s.end && !s.overflow; ++y) {
    if (s.runCapacity - s.runCount < rowRuns) {
      s.resume = y;
      GatherColours(rows, w, y, s.end, s, worker);
      return;
    }
    const std::uint32_t* row = rows.Row(y, worker);
    const std::uint32_t* above = y > 0 ? rows.Row(y - 1, worker) : nullptr;
    if (ChooseFilter(row, above, w, m)) {
      Record(s, kByte, 2, 0, 1);
      ForEachRun(m.up, w, [&](std::size_t first, std::size_t n) {
        if (row[first] == above[first])
          Record(s, kByte, 0, 0, n);
        else
          Record(s, kDifference, colour(row[first]), colour(above[first]), n);
      });
    } else {
      Record(s, kByte, 0, 0, 1);
      ForEachRun(m.plain, w,
                 [&](std::size_t first, std::size_t n) { Record(s, kColour, colour(row[first]), 0, n); });
    }
  }
  s.resume = s.end;
}

// The stripe's colours into the image's palette, after those of the
// stripes above it; false when that makes more than 256.
bool MergePalette(Stripe& stripe, Palette& palette) {
  if (stripe.overflow) return false;
  for (std::size_t i = 0; i < stripe.palette->size; ++i) {
    const int index = palette.IndexOf(stripe.palette->colours[i]);
    if (index < 0) return false;
    stripe.global[i] = static_cast<unsigned char>(index);
  }
  return true;
}

// Rows [from, to) of the stripe into the deflater, from the pixels.
template <class Rows>
void DeflateRows(const Rows& rows, Worker& worker, std::size_t w, std::size_t from, std::size_t to,
                 const Stripe& s, RunDeflater& deflater) {
  RowMasks& m = worker.masks;
  auto index = [&](std::uint32_t pixel) { return s.global[s.palette->Find(pixel & 0xFFFFFFu)]; };
  if (from > 0) PlainAndSame<false>(rows.Row(from - 1, worker), nullptr, w, m.plain, nullptr);
  for (std::size_t y = from; y < to; ++y) {
    const std::uint32_t* row = rows.Row(y, worker);
    const std::uint32_t* above = y > 0 ? rows.Row(y - 1, worker) : nullptr;
    if (ChooseFilter(row, above, w, m)) {
      deflater.Put(2, 1);
      ForEachRun(m.up, w, [&](std::size_t first, std::size_t n) {
        const std::uint32_t p = row[first], q = above[first];
        deflater.Put(p == q ? 0 : static_cast<unsigned char>(index(p) - index(q)), n);
      });
    } else {
      deflater.Put(0, 1);
      ForEachRun(m.plain, w, [&](std::size_t first, std::size_t n) { deflater.Put(index(row[first]), n); });
    }
  }
}

// The second pass over a stripe of the indexed image: its recorded runs,
// then the rows left to it.
template <class Rows>
void DeflateIndexedStripe(const Rows& rows, std::size_t w, bool last, Stripe& s, Worker& worker) {
  RunDeflater deflater(s.deflated, worker.symbols);
  for (std::size_t i = 0; i < s.runCount; ++i)
    deflater.Put(ByteOf(s.runs[i], s.global), s.runs[i] & kMaxRecordedRun);
  DeflateRows(rows, worker, w, s.resume, s.end, s, deflater);
  deflater.Finish(last);
  s.adler = deflater.Adler();
  s.stored = deflater.Stored();
}

// ---- RGB stripes, for images of more than 256 colours ----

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

// Compresses a stripe's stored rows with zlib's RLE strategy a block at a
// time, so that no copy of the whole image is made.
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
    Bytes& out = stripe_.deflated;
    int result = Z_OK;
    do {
      z_.next_out = out.Room(kBlock);
      z_.avail_out = static_cast<uInt>(kBlock);
      result = deflate(&z_, flush);
      if (result == Z_STREAM_ERROR) stripe_.ok = false;
      out.Resize(out.size() + kBlock - z_.avail_out);
    } while (stripe_.ok && (z_.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END)));
    used_ = 0;
  }

  Stripe& stripe_;
  z_stream z_{};
  bool initialised_ = false;
  std::size_t rowBytes_;
  std::size_t used_ = 0;
};

template <class Rows>
void DeflateRgbStripe(const Rows& pixels, std::size_t w, bool last, Stripe& stripe, Worker& worker) {
  stripe.deflated.Resize(0);  // an indexed stream begun before the 257th colour was found
  stripe.adler = 1;
  stripe.stored = 0;
  stripe.rows.resize(6 * w);
  stripe.block.resize(std::max(kBlock, 3 * w + 1));
  StripeDeflater deflater(stripe, 3 * w);
  std::vector<unsigned char>& rows = stripe.rows;
  unsigned char* row = rows.data();
  unsigned char* above = nullptr;
  if (stripe.begin > 0) {
    above = rows.data() + 3 * w;
    RgbRow(pixels.Row(stripe.begin - 1, worker), w, above);
  }
  for (std::size_t y = stripe.begin; y < stripe.end; ++y) {
    RgbRow(pixels.Row(y, worker), w, row);
    FilterRow(row, above, 3 * w, deflater.NextRow());
    above = row;
    row = row == rows.data() ? rows.data() + 3 * w : rows.data();
  }
  deflater.Finish(last);
}

// ---- Stripes on threads ----

// The order of work on the stripes, shared by the threads. A thread takes
// the next stripe whose second pass may run, else the next first pass;
// each finished first pass merges into the image's palette the stripes
// now complete from the top. Once the image proves to have more than 256
// colours, the passes under way finish and every stripe is encoded again
// as RGB.
class Schedule {
 public:
  enum Kind { kFirst, kIndexed, kRgb, kNone };
  struct Task {
    Kind kind;
    std::size_t stripe;
  };

  Schedule(std::vector<Stripe>& stripes, Palette& palette)
      : stripes_(stripes), palette_(palette), firstDone_(stripes.size()) {}

  // Runs tasks until none is left.
  void Work(const std::function<void(Task)>& run) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (Task task = Next(lock); task.kind != kNone; task = Next(lock)) {
      lock.unlock();
      run(task);
      lock.lock();
      Finished(task);
    }
  }

  // After every Work has returned: whether the image is indexed.
  bool Indexed() const { return !rgb_; }

 private:
  Task Next(std::unique_lock<std::mutex>& lock) {
    const std::size_t n = stripes_.size();
    for (;; ready_.wait(lock)) {
      if (!rgb_) {
        if (nextIndexed_ < merged_) return Start({kIndexed, nextIndexed_++});
        if (nextFirst_ < n) return Start({kFirst, nextFirst_++});
        if (nextIndexed_ == n) return {kNone, 0};
      } else if (indexedBusy_ == 0) {
        return nextRgb_ < n ? Task{kRgb, nextRgb_++} : Task{kNone, 0};
      }
    }
  }

  Task Start(Task task) {
    ++indexedBusy_;
    return task;
  }

  void Finished(Task task) {
    if (task.kind != kRgb) --indexedBusy_;
    if (task.kind == kFirst) {
      firstDone_[task.stripe] = true;
      for (; !rgb_ && merged_ < stripes_.size() && firstDone_[merged_]; ++merged_)
        rgb_ = !MergePalette(stripes_[merged_], palette_);
    }
    ready_.notify_all();
  }

  std::vector<Stripe>& stripes_;
  Palette& palette_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<bool> firstDone_;
  std::size_t nextFirst_ = 0, nextIndexed_ = 0, nextRgb_ = 0, merged_ = 0, indexedBusy_ = 0;
  bool rgb_ = false;
};

// Runs work(t) for t in [0, threads), each on a thread of its own when
// there are several. The calling thread only starts and joins them: a
// thread that the system puts on the caller's core then starts at once,
// not when the caller next waits. When the system refuses a thread, the
// others do its share.
void RunThreads(std::size_t threads, const std::function<void(std::size_t)>& work) {
  std::vector<std::thread> helpers;
  helpers.reserve(threads);
  for (std::size_t t = 0; t < threads && threads > 1; ++t) {
    try {
      helpers.emplace_back(work, t);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (helpers.empty()) work(0);
  for (std::thread& t : helpers) t.join();
}

// The number of cores this process may run on.
std::size_t UsableCores() {
#if defined(__linux__)
  // One system call; hardware_concurrency reads files.
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return static_cast<std::size_t>(CPU_COUNT(&cores));
#endif
  return std::thread::hardware_concurrency();
}

// Offsets into the working memory, each rounded up to 16 bytes.
class Layout {
 public:
  std::size_t Take(std::size_t bytes) {
    const std::size_t at = size_;
    size_ += (bytes + 15) / 16 * 16;
    return at;
  }
  std::size_t Size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

// Working memory, not cleared.
struct WorkingMemory {
  std::unique_ptr<std::byte[]> data;
  std::size_t size = 0;
};

// The largest working memory yet, kept between images: handing its pages
// back to the system takes longer than some of the passes that use them,
// and the next image finds them mapped.
std::mutex keptMemoryLock;
WorkingMemory keptMemory;

// At least `bytes` of working memory: the kept memory when it is large
// enough and no other image is using it, else new memory.
WorkingMemory TakeMemory(std::size_t bytes) {
  {
    const std::lock_guard<std::mutex> lock(keptMemoryLock);
    if (keptMemory.size >= bytes) return std::exchange(keptMemory, {});
  }
  return {std::unique_ptr<std::byte[]>(new std::byte[bytes]), bytes};
}

void KeepMemory(WorkingMemory memory) {
  const std::lock_guard<std::mutex> lock(keptMemoryLock);
  if (memory.size > keptMemory.size) std::swap(memory, keptMemory);
}

// An image's stored rows as raw deflate streams, one a stripe, and the
// memory they are in.
struct Compressed {
  Palette palette;
  bool indexed = false;  // else RGB
  std::vector<Stripe> stripes;
  WorkingMemory memory;
};

// The image's stored rows, indexed when the palette holds every colour,
// else RGB; false when memory runs out.
template <class Rows>
bool Compress(const Rows& pixels, std::size_t w, std::size_t h, Compressed& out) {
  std::vector<Stripe>& stripes = out.stripes;
  const std::size_t count = std::min({kMaxStripes, h, std::max<std::size_t>(1, w * h / kStripePixels)});
  const std::size_t threads = std::min({kMaxThreads, count, std::max<std::size_t>(1, UsableCores())});

  // Per stripe its palette, room for the runs of a plot (one every few
  // dozen pixels) and a row more, and a first guess at its stream; per
  // thread its masks and deflate symbols.
  stripes = std::vector<Stripe>(count);
  Layout layout;
  std::vector<std::size_t> at;
  for (std::size_t k = 0; k < count; ++k) {
    Stripe& s = stripes[k];
    s.begin = h * k / count;
    s.end = h * (k + 1) / count;
    s.runCapacity = (s.end - s.begin) * w / 16 + 2 * (w + 2 + w / kMaxRecordedRun);
    at.push_back(layout.Take(sizeof(Palette)));
    at.push_back(layout.Take(s.runCapacity * sizeof(std::uint32_t)));
    at.push_back(layout.Take(1024 + s.runCapacity / 2));
  }
  for (std::size_t t = 0; t < threads; ++t) {
    at.push_back(layout.Take(RowMasks::Words(w) * sizeof(std::uint64_t)));
    at.push_back(layout.Take(RunDeflater::kBlockSymbols * sizeof(std::uint16_t)));
    at.push_back(layout.Take(2 * w * sizeof(std::uint32_t)));
  }
  out.memory = TakeMemory(layout.Size());
  auto place = [&](std::size_t i) { return out.memory.data.get() + at[i]; };
  for (std::size_t k = 0; k < count; ++k) {
    Stripe& s = stripes[k];
    s.paletteMemory = place(3 * k);
    s.runs = reinterpret_cast<std::uint32_t*>(place(3 * k + 1));
    s.deflated.Borrow(reinterpret_cast<unsigned char*>(place(3 * k + 2)), 1024 + s.runCapacity / 2);
  }
  std::vector<Worker> workers;
  for (std::size_t t = 0; t < threads; ++t)
    workers.push_back({RowMasks(reinterpret_cast<std::uint64_t*>(place(3 * count + 3 * t)), w),
                       reinterpret_cast<std::uint16_t*>(place(3 * count + 3 * t + 1)),
                       reinterpret_cast<std::uint32_t*>(place(3 * count + 3 * t + 2)),
                       {kNoRow, kNoRow}});

  Schedule schedule(stripes, out.palette);
  RunThreads(threads, [&](std::size_t t) {
    schedule.Work([&](Schedule::Task task) {
      Stripe& s = stripes[task.stripe];
      const bool last = task.stripe + 1 == count;
      if (task.kind == Schedule::kFirst) {
        RecordStripe(pixels, w, s, workers[t]);
        return;
      }
      try {
        if (task.kind == Schedule::kIndexed)
          DeflateIndexedStripe(pixels, w, last, s, workers[t]);
        else
          DeflateRgbStripe(pixels, w, last, s, workers[t]);
      } catch (const std::bad_alloc&) {
        s.ok = false;
      }
      s.crc = crc32(0L, s.deflated.data(), static_cast<uInt>(s.deflated.size()));
    });
  });
  out.indexed = schedule.Indexed();
  return std::all_of(stripes.begin(), stripes.end(), [](const Stripe& s) { return s.ok; });
}

// The file of a compressed image.
std::string PngFile(Compressed& image, int width, int height) {
  const bool indexed = image.indexed;

  std::string header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  // 8 bits, palette or RGB, deflate, adaptive filters, no interlace.
  header += indexed ? std::string("\x08\x03\x00\x00\x00", 5) : std::string("\x08\x02\x00\x00\x00", 5);
  std::string plte;
  if (indexed)
    for (const std::uint32_t c : std::span(image.palette.colours, image.palette.size)) {
      plte += static_cast<char>(c >> 16);
      plte += static_cast<char>(c >> 8);
      plte += static_cast<char>(c);
    }

  // The zlib stream: its header, the stripes' streams and the Adler-32 of
  // all stored bytes. The chunk's CRC joins those of the stripes.
  std::size_t streamBytes = 2 + 4;
  for (const Stripe& s : image.stripes) streamBytes += s.deflated.size();
  std::string out;
  out.reserve(8 + 25 + 12 + plte.size() + 12 + streamBytes + 12);
  out.append("\x89PNG\r\n\x1a\n", 8);
  Chunk(out, "IHDR", header);
  if (indexed) Chunk(out, "PLTE", plte);
  Put32(out, static_cast<std::uint32_t>(streamBytes));
  const char* idat = "IDAT\x78\x01";  // deflate with a 32K window, fastest level
  out.append(idat, 6);
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(idat), 6);
  uLong adler = 1;
  for (const Stripe& s : image.stripes) {
    out.append(reinterpret_cast<const char*>(s.deflated.data()), s.deflated.size());
    crc = crc32_combine(crc, s.crc, static_cast<z_off_t>(s.deflated.size()));
    adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.stored));
  }
  const std::size_t trailer = out.size();
  Put32(out, static_cast<std::uint32_t>(adler));
  crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + trailer), 4);
  Put32(out, static_cast<std::uint32_t>(crc));
  Chunk(out, "IEND", std::string());
  KeepMemory(std::move(image.memory));
  return out;
}

}  // namespace

std::optional<std::string> EncodePng(const std::vector<std::uint32_t>& pixels, int width, int height) {
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return std::nullopt;
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  Compressed image;
  if (!Compress(ImageRows{pixels.data(), w}, w, h, image)) return std::nullopt;
  return PngFile(image, width, height);
}

std::optional<std::string> EncodePng(const IndexedPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0 || picture.indexes == nullptr) return std::nullopt;
  const auto w = static_cast<std::size_t>(picture.width);
  const auto h = static_cast<std::size_t>(picture.height);
  Compressed image;
  if (!Compress(IndexedRows{picture, w}, w, h, image)) return std::nullopt;
  return PngFile(image, picture.width, picture.height);
}
