// Rasteriser of recorded primitives.
//
// Sections: line model, strips, drawing one strip, sorting into strips,
// entry points.
//
//  - Line model: a line is walked along its major axis (y when |dy| >= |dx|,
//    so diagonals count as steep). At each major coordinate the pixel is the
//    exact line position rounded to nearest, halves toward +inf; a line and
//    its reverse therefore cover the same pixels. All of it is exact integer
//    arithmetic: an error term steps from pixel to pixel, long runs take one
//    division each, and only lines with end points far outside need 128-bit
//    products to find their first pixel inside.
//  - Strips: the image is drawn in vertical strips kStripWidth columns wide.
//    The primitives are first sorted into the strips their x extent meets,
//    keeping their order; each strip then draws its own, clipped to its
//    columns, so what it touches stays in cache. Each strip lays down its
//    own background as it is drawn, so the image is touched strip by strip
//    and, where the strip goes through the buffer below, written once;
//    pixels that no primitive covers are white.
//  - Layout: a strip is drawn straight into the image, or, when steep lines
//    dominate it, into a column-major buffer where a vertical run is one
//    contiguous fill, and then transposed into the image. Vertical runs of
//    one colour that overlap in a column are merged before they are filled.
#include "platform/graphics/raster.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

#include "platform/graphics/palette.h"
#include "platform/graphics/parallel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr LONG kStripWidth = 64;                   // columns of a strip
constexpr std::int64_t kFastLimit = 1 << 28;       // end points within this set up in 64 bits
constexpr std::int64_t kTransposeCost = 1;         // a transposed pixel, in strided writes
constexpr std::size_t kSharedPixels = 512 * 1024;  // smaller images are drawn by one thread
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;      // where nothing is drawn

__extension__ typedef __int128 Int128;

// ---------------------------------------------------------------------------
// Line model
// ---------------------------------------------------------------------------
template <typename I>
I FloorDiv(I a, I b) {  // b > 0
  I q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

template <typename I>
I CeilDiv(I a, I b) {  // b > 0
  I q = a / b;
  if (a % b != 0 && a > 0) ++q;
  return q;
}

// Inclusive pixel window a line is clipped to.
struct Clip {
  std::int64_t x0, x1, y0, y1;
};

// A line ready to be walked from m to mLast along its major axis. With
// m0, n0 the first end point and k = m - m0, the minor coordinate is
// n0 + floor((dm + 2 dn k) / (2 dm)); rho is the remainder of that division.
struct LineWalk {
  bool steep;          // the major axis is y
  std::int64_t m;      // first major coordinate inside the clip
  std::int64_t mLast;  // last major coordinate inside the clip
  std::int64_t n;      // minor coordinate at m
  std::int64_t rho;    // in [0, d)
  std::int64_t d;      // 2 dm
  std::int64_t step;   // 2 dn, signed
};

// The part of the line (m0 <= m1) inside the clip: the major range is cut
// directly, the minor range through the inverse of the rounding.
template <typename I>
bool StartWalk(std::int64_t m0, std::int64_t n0, std::int64_t m1, std::int64_t n1, std::int64_t mlo,
               std::int64_t mhi, std::int64_t nlo, std::int64_t nhi, LineWalk& w) {
  const I dm = m1 - m0, dn = n1 - n0;
  I kFirst = std::max<I>(0, mlo - m0), kLast = std::min<I>(dm, mhi - m0);
  if (kFirst > kLast) return false;
  if (dn == 0) {
    if (n0 < nlo || n0 > nhi) return false;
  } else if (dn > 0) {
    kFirst = std::max<I>(kFirst, CeilDiv<I>(2 * dm * (I(nlo) - n0) - dm, 2 * dn));
    kLast = std::min<I>(kLast, CeilDiv<I>(2 * dm * (I(nhi) - n0 + 1) - dm, 2 * dn) - 1);
  } else {
    kFirst = std::max<I>(kFirst, FloorDiv<I>(dm - 2 * dm * (I(nhi) - n0 + 1), -2 * dn) + 1);
    kLast = std::min<I>(kLast, FloorDiv<I>(dm - 2 * dm * (I(nlo) - n0), -2 * dn));
  }
  if (kFirst > kLast) return false;
  I g = 0, rho = dm;
  if (kFirst > 0) {
    const I num = dm + 2 * dn * kFirst;
    g = FloorDiv<I>(num, 2 * dm);
    rho = num - 2 * dm * g;
  }
  w.m = m0 + static_cast<std::int64_t>(kFirst);
  w.mLast = m0 + static_cast<std::int64_t>(kLast);
  w.n = n0 + static_cast<std::int64_t>(g);
  w.rho = static_cast<std::int64_t>(rho);
  w.d = static_cast<std::int64_t>(2 * dm);
  w.step = static_cast<std::int64_t>(2 * dn);
  return true;
}

// Sets up the walk of the line a-b inside the clip; false if no pixel of it
// lies inside. A line wholly inside needs no clipping arithmetic at all.
inline bool StartLine(POINTL a, POINTL b, const Clip& c, LineWalk& w) {
  const std::int64_t ax = a.x, ay = a.y, bx = b.x, by = b.y;
  const std::int64_t dx = bx - ax, dy = by - ay;
  w.steep = (dy < 0 ? -dy : dy) >= (dx < 0 ? -dx : dx);
  std::int64_t m0 = ax, n0 = ay, m1 = bx, n1 = by, mlo = c.x0, mhi = c.x1, nlo = c.y0, nhi = c.y1;
  if (w.steep) {
    m0 = ay, n0 = ax, m1 = by, n1 = bx, mlo = c.y0, mhi = c.y1, nlo = c.x0, nhi = c.x1;
  }
  if (m1 < m0) {
    std::swap(m0, m1);
    std::swap(n0, n1);
  }
  if (m0 >= mlo && m1 <= mhi && std::min(n0, n1) >= nlo && std::max(n0, n1) <= nhi) {
    w.m = m0;
    w.mLast = m1;
    w.n = n0;
    w.rho = m1 - m0;
    w.d = 2 * (m1 - m0);
    w.step = 2 * (n1 - n0);
    return true;
  }
  const std::int64_t reach = std::max(std::max(ax < 0 ? -ax : ax, ay < 0 ? -ay : ay),
                                      std::max(bx < 0 ? -bx : bx, by < 0 ? -by : by));
  return reach <= kFastLimit ? StartWalk<std::int64_t>(m0, n0, m1, n1, mlo, mhi, nlo, nhi, w)
                             : StartWalk<Int128>(m0, n0, m1, n1, mlo, mhi, nlo, nhi, w);
}

// a / b for a >= 0, b > 0, in 32 bits when both fit: much the cheaper
// division on common processors.
inline std::int64_t Quotient(std::int64_t a, std::int64_t b) {
  if (a <= 0xFFFFFFFF && b <= 0xFFFFFFFF)
    return static_cast<std::uint32_t>(a) / static_cast<std::uint32_t>(b);
  return a / b;
}

// Calls run(n, mFirst, mLast) for each run of pixels with the same minor
// coordinate, in order along the major axis.
template <typename Run>
void Walk(LineWalk w, Run run) {
  if (w.step == 0) {
    run(w.n, w.m, w.mLast);
    return;
  }
  if (w.step == 2 || w.step == -2) {  // the minor coordinate changes at most once
    const std::int64_t len = w.step > 0 ? (w.d - w.rho + 1) / 2 : w.rho / 2 + 1;
    const std::int64_t end = w.m + len - 1;
    if (end >= w.mLast) {
      run(w.n, w.m, w.mLast);
    } else {
      run(w.n, w.m, end);
      run(w.step > 0 ? w.n + 1 : w.n - 1, end + 1, w.mLast);
    }
    return;
  }
  if (w.d >= 8 * std::llabs(w.step)) {  // runs of four or more: one division per run
    const std::int64_t a = std::llabs(w.step);
    for (;;) {
      // Steps until the minor coordinate changes.
      const std::int64_t len = w.step > 0 ? Quotient(w.d - w.rho + a - 1, a) : Quotient(w.rho, a) + 1;
      const std::int64_t end = w.m + len - 1;
      if (end >= w.mLast) break;
      run(w.n, w.m, end);
      if (w.step > 0) {
        w.rho += a * len - w.d;
        ++w.n;
      } else {
        w.rho += w.d - a * len;
        --w.n;
      }
      w.m = end + 1;
    }
    run(w.n, w.m, w.mLast);
    return;
  }
  std::int64_t start = w.m;
  if (w.step > 0) {
    for (std::int64_t m = w.m; m < w.mLast; ++m) {
      w.rho += w.step;
      if (w.rho >= w.d) {
        w.rho -= w.d;
        run(w.n, start, m);
        ++w.n;
        start = m + 1;
      }
    }
  } else {
    for (std::int64_t m = w.m; m < w.mLast; ++m) {
      w.rho += w.step;
      if (w.rho < 0) {
        w.rho += w.d;
        run(w.n, start, m);
        --w.n;
        start = m + 1;
      }
    }
  }
  run(w.n, start, w.mLast);
}

// ---------------------------------------------------------------------------
// Strips
// ---------------------------------------------------------------------------

// n pixels from p of colour c; sixteen bytes a store where the platform
// has them, the last store overlapping the one before when n is not a
// multiple of four.
inline void FillPixels(std::uint32_t* p, std::size_t n, std::uint32_t c) {
#if defined(__SSE2__)
  if (n >= 4) {
    const __m128i v = _mm_set1_epi32(static_cast<int>(c));
    std::uint32_t* const last = p + (n - 4);
    for (; p + 8 <= last; p += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4), v);
    }
    for (; p < last; p += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), v);
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) p[i] = c;
}

// Columns x0..x1-1 and device rows y0..y1-1 of the image, in one of the
// two layouts.
template <bool ColumnMajor>
struct Strip {
  std::uint32_t* base;    // pixel (x0, y1 - 1): in the image, or the strip buffer
  LONG x0, x1;            // columns of the strip
  LONG y0, y1;            // device rows of the strip, from the bottom
  std::size_t rowStride;  // row-major: pixels from one row to the next

  std::size_t Rows() const { return static_cast<std::size_t>(y1 - y0); }

  std::uint32_t* At(LONG x, LONG y) const {
    const std::size_t col = static_cast<std::size_t>(x - x0), row = static_cast<std::size_t>(y1 - 1 - y);
    return ColumnMajor ? base + col * Rows() + row : base + row * rowStride + col;
  }

  // Device pixels (x, ya..yb), inside the strip.
  void Vertical(LONG x, LONG ya, LONG yb, std::uint32_t c) const {
    std::uint32_t* p = At(x, yb);
    if (ColumnMajor) {
      FillPixels(p, static_cast<std::size_t>(yb - ya + 1), c);
    } else {
      for (LONG y = ya; y <= yb; ++y, p += rowStride) *p = c;
    }
  }

  // Device pixels (xa..xb, y), inside the strip.
  void Horizontal(LONG xa, LONG xb, LONG y, std::uint32_t c) const {
    std::uint32_t* p = At(xa, y);
    if (!ColumnMajor) {
      FillPixels(p, static_cast<std::size_t>(xb - xa + 1), c);
    } else {
      for (LONG x = xa; x <= xb; ++x, p += Rows()) *p = c;
    }
  }

  // Columns xa..xe-1, rows ya..ye-1 from the bottom, clipped to the strip
  // by the caller; an empty rectangle draws nothing.
  void Rect(LONG xa, LONG xe, LONG ya, LONG ye, std::uint32_t c) const {
    if (xa >= xe || ya >= ye) return;
    if (ColumnMajor) {
      for (LONG x = xa; x < xe; ++x) Vertical(x, ya, ye - 1, c);
    } else {
      for (LONG y = ya; y < ye; ++y) Horizontal(xa, xe - 1, y, c);
    }
  }
};

// Column-major buffer `src` (columns of `height` pixels, at most
// kStripWidth of them) into the rows of `dst`, `stride` pixels apart.
// Where the platform has the registers, sixteen rows at a time are
// transposed four by four into a small row-major block, and then each row
// is written whole, past the caches where it is aligned: the image takes
// whole rows much faster than rows interleaved, and the strip does not come
// back to them.
void TransposeStrip(const std::uint32_t* src, LONG columns, LONG height, std::uint32_t* dst,
                    std::size_t stride) {
  const auto h = static_cast<std::size_t>(height), w = static_cast<std::size_t>(columns);
  std::size_t r = 0;
#if defined(__SSE2__)
  constexpr std::size_t kRows = 16;
  alignas(16) std::uint32_t block[kRows * kStripWidth];
  const std::size_t w4 = w / 4 * 4;
  for (; r + kRows <= h; r += kRows) {
    for (std::size_t q = 0; q < kRows; q += 4) {
      std::uint32_t* out = block + q * kStripWidth;
      for (std::size_t c = 0; c < w4; c += 4) {
        const std::uint32_t* col = src + c * h + r + q;
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + h));
        const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + 2 * h));
        const __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + 3 * h));
        const __m128i t0 = _mm_unpacklo_epi32(x0, x1), t1 = _mm_unpacklo_epi32(x2, x3);
        const __m128i t2 = _mm_unpackhi_epi32(x0, x1), t3 = _mm_unpackhi_epi32(x2, x3);
        _mm_store_si128(reinterpret_cast<__m128i*>(out + c), _mm_unpacklo_epi64(t0, t1));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + kStripWidth + c), _mm_unpackhi_epi64(t0, t1));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + 2 * kStripWidth + c), _mm_unpacklo_epi64(t2, t3));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + 3 * kStripWidth + c), _mm_unpackhi_epi64(t2, t3));
      }
    }
    for (std::size_t k = 0; k < kRows; ++k) {
      std::uint32_t* row = dst + (r + k) * stride;
      const std::uint32_t* in = block + k * kStripWidth;
      const bool aligned = (reinterpret_cast<std::uintptr_t>(row) & 15) == 0;
      for (std::size_t c = 0; c < w4; c += 4) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(in + c));
        if (aligned)
          _mm_stream_si128(reinterpret_cast<__m128i*>(row + c), v);
        else
          _mm_storeu_si128(reinterpret_cast<__m128i*>(row + c), v);
      }
      for (std::size_t c = w4; c < w; ++c) row[c] = src[c * h + r + k];
    }
  }
  _mm_sfence();
#endif
  for (; r < h; ++r)
    for (std::size_t c = 0; c < w; ++c) dst[r * stride + c] = src[c * h + r];
}

// ---------------------------------------------------------------------------
// Drawing one strip
// ---------------------------------------------------------------------------
std::uint32_t Opaque(LONG index) { return 0xFF000000u | ColorIndexToRgb(index); }

std::uint32_t Blend(std::uint32_t bg, std::uint32_t fg, unsigned a) {
  auto mix = [a](std::uint32_t b, std::uint32_t f) { return (b * (255 - a) + f * a + 127) / 255; };
  std::uint32_t r = mix((bg >> 16) & 0xFF, (fg >> 16) & 0xFF);
  std::uint32_t g = mix((bg >> 8) & 0xFF, (fg >> 8) & 0xFF);
  std::uint32_t b = mix(bg & 0xFF, fg & 0xFF);
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// The vertical runs of the current colour not drawn yet, at most one per
// column of a strip. Pixels of one colour may be drawn in any order, so a
// run that overlaps or touches the waiting one of its column joins it, and
// a polyline steeply up and down one column fills each pixel once. They
// are drawn before anything of another colour, or that blends.
template <bool C>
class PendingRuns {
 public:
  explicit PendingRuns(const Strip<C>& s) : s_(s) {}

  void Add(LONG x, LONG ya, LONG yb, std::uint32_t color) {
    Run& r = runs_[x - s_.x0];
    if (r.lo <= r.hi) {
      if (ya <= r.hi + 1 && yb >= r.lo - 1) {
        r.lo = std::min(r.lo, ya);
        r.hi = std::max(r.hi, yb);
        return;
      }
      s_.Vertical(x, r.lo, r.hi, color);
    } else {
      waiting_ = true;
    }
    r.lo = ya;
    r.hi = yb;
  }

  void Flush(std::uint32_t color) {
    if (!waiting_) return;
    for (LONG i = 0; i < s_.x1 - s_.x0; ++i) {
      Run& r = runs_[i];
      if (r.lo <= r.hi) s_.Vertical(s_.x0 + i, r.lo, r.hi, color);
      r = Run{};
    }
    waiting_ = false;
  }

 private:
  struct Run {
    LONG lo = 0, hi = -1;  // none while hi < lo
  };
  const Strip<C>& s_;
  Run runs_[kStripWidth];
  bool waiting_ = false;
};

template <bool C>
void DrawLine(const Strip<C>& s, PendingRuns<C>& pending, POINTL from, POINTL to, std::uint32_t color) {
  LineWalk w;
  const Clip clip{s.x0, s.x1 - 1, s.y0, s.y1 - 1};
  if (std::max(from.y, to.y) < s.y0 || std::min(from.y, to.y) >= s.y1) return;
  if (!StartLine(from, to, clip, w)) return;
  if (w.steep) {
    Walk(w, [&](std::int64_t x, std::int64_t ya, std::int64_t yb) {
      pending.Add(static_cast<LONG>(x), static_cast<LONG>(ya), static_cast<LONG>(yb), color);
    });
  } else {
    Walk(w, [&](std::int64_t y, std::int64_t xa, std::int64_t xb) {
      s.Horizontal(static_cast<LONG>(xa), static_cast<LONG>(xb), static_cast<LONG>(y), color);
    });
  }
}

template <bool C>
void DrawText(const Strip<C>& s, const GlyphAtlas& font, POINTL at, const char* text, std::size_t n,
              std::uint32_t color) {
  std::int64_t pen = at.x;
  for (std::size_t i = 0; i < n; ++i) {
    const Glyph& g = font.glyphs[static_cast<unsigned char>(text[i]) & 0x7F];
    const std::int64_t gx = pen + g.left, gy = static_cast<std::int64_t>(at.y) + g.top;
    pen += g.advance;
    if (g.width <= 0 || g.height <= 0 || g.coverage.size() < static_cast<std::size_t>(g.width) * g.height)
      continue;
    const int c0 = static_cast<int>(std::clamp<std::int64_t>(s.x0 - gx, 0, g.width));
    const int c1 = static_cast<int>(std::clamp<std::int64_t>(s.x1 - gx, 0, g.width));
    for (int row = 0; row < g.height && c0 < c1; ++row) {
      const std::int64_t y = gy - row;
      if (y < s.y0 || y >= s.y1) continue;
      for (int col = c0; col < c1; ++col) {
        const unsigned a = g.coverage[static_cast<std::size_t>(row) * g.width + col];
        if (a == 0) continue;
        std::uint32_t* px = s.At(static_cast<LONG>(gx + col), static_cast<LONG>(y));
        *px = a == 255 ? color : Blend(*px, color, a);
      }
    }
  }
}

// Draws the ops of one strip, given as ranges of op indices in recording
// order, each clipped to the strip; ops that do not meet it draw nothing.
template <bool C>
void DrawStrip(const PsRecording& rec, const GlyphAtlas* font, const std::vector<RasterRange>& ranges,
               const Strip<C>& s) {
  std::uint32_t color = Opaque(CLR_NEUTRAL);
  PendingRuns<C> pending(s);
  for (const RasterRange& range : ranges) {
    for (std::uint32_t i = range.begin; i != range.end; ++i) {
      const PsPrimitive& op = rec.ops[i];
      if (op.op == PsOp::Line) {  // by far the most common
        DrawLine(s, pending, op.q, op.p, color);
        continue;
      }
      if (op.op != PsOp::Move) pending.Flush(color);
      switch (op.op) {
        case PsOp::Color:
          color = Opaque(op.a);
          break;
        case PsOp::Fill:
          s.Rect(std::max(op.p.x, s.x0), std::min(op.q.x, s.x1), std::max(op.p.y, s.y0),
                 std::min(op.q.y, s.y1), Opaque(op.a));
          break;
        case PsOp::Line:  // drawn above
        case PsOp::Move:
          break;
        case PsOp::Text:
          if (font != nullptr) DrawText(s, *font, op.p, rec.texts.data() + op.text, op.length, color);
          break;
      }
    }
  }
  pending.Flush(color);
}

// ---------------------------------------------------------------------------
// Sorting into strips
// ---------------------------------------------------------------------------

// Columns [lo, hi] a text covers, from its glyph masks; false if none.
bool TextColumns(const GlyphAtlas& font, POINTL at, const char* text, std::size_t n, std::int64_t& lo,
                 std::int64_t& hi) {
  lo = std::numeric_limits<std::int64_t>::max();
  hi = std::numeric_limits<std::int64_t>::min();
  std::int64_t pen = at.x;
  for (std::size_t i = 0; i < n; ++i) {
    const Glyph& g = font.glyphs[static_cast<unsigned char>(text[i]) & 0x7F];
    if (g.width > 0 && g.height > 0) {
      lo = std::min(lo, pen + g.left);
      hi = std::max(hi, pen + g.left + g.width - 1);
    }
    pen += g.advance;
  }
  return lo <= hi;
}

// Appends ops [begin, end) to the ops of a strip, joining a range that
// ends where they begin.
void AddToStrip(std::vector<RasterRange>& ranges, std::uint32_t begin, std::uint32_t end) {
  if (!ranges.empty() && ranges.back().end == begin)
    ranges.back().end = end;
  else
    ranges.push_back(RasterRange{begin, end});
}

// Fills sc.ranges with the ops from `start` on that each strip of a
// width x height image meets, and sc.bias with a rough count of the pixels
// its steep lines draw less those of its flat lines. Colour changes and moves meet every strip, so
// that each strip sees the colours in effect. Ops that meet one strip are
// gathered in an open run while they stay in it, which is the common case
// of a polyline; an op meeting no strip may join a run, as drawing it
// there draws nothing.
void SortIntoStrips(const PsRecording& rec, std::uint32_t start, const GlyphAtlas* font, LONG width,
                    LONG height, RasterScratch& sc) {
  const std::size_t strips = static_cast<std::size_t>((width + kStripWidth - 1) / kStripWidth);
  if (sc.ranges.size() < strips) sc.ranges.resize(strips);
  for (std::size_t s = 0; s < strips; ++s) sc.ranges[s].clear();
  sc.bias.assign(strips, 0);

  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t runStrip = kNone;  // the strip of the open run
  std::uint32_t runBegin = 0;
  std::int64_t runBias = 0;
  auto closeRun = [&](std::uint32_t end) {
    if (runStrip == kNone) return;
    AddToStrip(sc.ranges[runStrip], runBegin, end);
    sc.bias[runStrip] += runBias;
    runStrip = kNone;
  };

  const auto ops = static_cast<std::uint32_t>(std::min<std::size_t>(rec.ops.size(), 0xFFFFFFFEu));
  for (std::uint32_t i = start; i < ops; ++i) {
    const PsPrimitive& op = rec.ops[i];
    std::int64_t lo = 0, hi = -1;  // columns met
    std::int64_t bias = 0;         // steep pixels count up, flat ones down
    switch (op.op) {
      case PsOp::Color:
        hi = width - 1;
        break;
      case PsOp::Move:  // draws nothing: every line carries its own start point
        break;
      case PsOp::Fill:
        if (op.p.y < height && op.q.y > 0 && op.p.y < op.q.y) {
          lo = op.p.x;
          hi = static_cast<std::int64_t>(op.q.x) - 1;
        }
        break;
      case PsOp::Line: {
        const std::int64_t ylo = std::min(op.p.y, op.q.y), yhi = std::max(op.p.y, op.q.y);
        if (yhi < 0 || ylo >= height) break;
        lo = std::min(op.p.x, op.q.x);
        hi = std::max(op.p.x, op.q.x);
        bias = (yhi - ylo) - (hi - lo);  // a rough count: steep lines up, flat ones down
        break;
      }
      case PsOp::Text:
        if (font == nullptr || !TextColumns(*font, op.p, rec.texts.data() + op.text, op.length, lo, hi))
          hi = -1;
        break;
    }
    lo = std::max<std::int64_t>(lo, 0);
    hi = std::min<std::int64_t>(hi, width - 1);
    if (lo > hi) continue;
    const auto first = static_cast<std::size_t>(lo / kStripWidth),
               last = static_cast<std::size_t>(hi / kStripWidth);
    if (first == last) {
      if (first != runStrip) {
        closeRun(i);
        runStrip = first;
        runBegin = i;
        runBias = 0;
      }
      runBias += bias;
      continue;
    }
    closeRun(i);
    const auto n = static_cast<std::int64_t>(last - first + 1);
    for (std::size_t s = first; s <= last; ++s) {
      AddToStrip(sc.ranges[s], i, i + 1);
      sc.bias[s] += bias / n;
    }
  }
  closeRun(ops);
}

// Maps the pages of fresh memory with one call rather than a fault a
// page, where the system can; an image is drawn over in full anyway.
void PrefaultForWriting(std::uint32_t* data, std::size_t count) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (from + page - 1) / page * page;
  const std::uintptr_t end = (from + count * sizeof *data) / page * page;
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)count;
#endif
}

// The first op to draw and the background: the pass's first op when it is
// a fill of the whole image (the usual clear), else white; each strip
// fills its own.
std::pair<std::uint32_t, std::uint32_t> PassStart(const PsRecording& rec, LONG width, LONG height) {
  if (!rec.ops.empty()) {
    const PsPrimitive& first = rec.ops.front();
    if (first.op == PsOp::Fill && first.p.x <= 0 && first.p.y <= 0 && first.q.x >= width &&
        first.q.y >= height)
      return {1, Opaque(first.a)};
  }
  return {0, kWhite};
}

// Writes a column-major strip of `columns` x `height` pixels as palette
// indexes into the image rows at `dst` (the strip's top-left byte, rows
// `stride` apart). Runs of one colour down a column are looked up once.
// False past 256 colours.
bool IndexStrip(const std::uint32_t* src, LONG columns, LONG height, unsigned char* dst, std::size_t stride,
                Palette& palette) {
  const auto h = static_cast<std::size_t>(height);
  for (LONG c = 0; c < columns; ++c) {
    const std::uint32_t* column = src + static_cast<std::size_t>(c) * h;
    unsigned char* out = dst + c;
    std::uint32_t last = 0;
    int index = -1;
    for (std::size_t r = 0; r < h; ++r) {
      const std::uint32_t rgb = column[r] & 0xFFFFFFu;
      if (index < 0 || rgb != last) {
        index = palette.IndexOf(rgb);
        if (index < 0) return false;
        last = rgb;
      }
      out[r * stride] = static_cast<unsigned char>(index);
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------
void RasterisePass(const PsRecording& rec, const GlyphAtlas* font, LONG width, LONG height, PsImage& image,
                   RasterScratch& scratch, const std::atomic<bool>* abandon, unsigned helpers) {
  width = std::max<LONG>(width, 0);
  height = std::max<LONG>(height, 0);
  image.width = width;
  image.height = height;
  const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (area == 0) {
    image.pixels.clear();
    return;
  }

  const std::pair<std::uint32_t, std::uint32_t> begin = PassStart(rec, width, height);
  const std::uint32_t start = begin.first, background = begin.second;
  const std::size_t shares = helpers > 0 && area >= kSharedPixels ? std::size_t{helpers} + 1 : 1;
  scratch.threads = static_cast<unsigned>(shares);
  if (shares > 1 && image.pixels.capacity() < area) {
    // New memory: its pages are mapped by every thread at once.
    std::vector<std::uint32_t> fresh;
    fresh.reserve(area);
    RunShared(shares, [&](std::size_t k) {
      PrefaultForWriting(fresh.data() + area * k / shares, area * (k + 1) / shares - area * k / shares);
    });
    image.pixels.swap(fresh);
  }
  image.pixels.resize(area);  // each strip lays down its own background

  SortIntoStrips(rec, start, font, width, height, scratch);
  const std::size_t strips = scratch.bias.size();
  const auto stride = static_cast<std::size_t>(width);
  // Strips [first, last) with `columns` for those drawn column-major.
  auto draw = [&](std::size_t first, std::size_t last, std::vector<std::uint32_t>& columns) {
    for (std::size_t s = first; s < last; ++s) {
      if (abandon != nullptr && abandon->load(std::memory_order_relaxed)) return;
      const LONG x0 = static_cast<LONG>(s) * kStripWidth, x1 = std::min(width, x0 + kStripWidth);
      const std::int64_t pixels = static_cast<std::int64_t>(x1 - x0) * height;
      if (scratch.bias[s] > kTransposeCost * pixels) {
        columns.resize(static_cast<std::size_t>(pixels));
        FillPixels(columns.data(), columns.size(), background);
        const Strip<true> strip{columns.data(), x0, x1, 0, height, 0};
        DrawStrip(rec, font, scratch.ranges[s], strip);
        TransposeStrip(columns.data(), x1 - x0, height, image.pixels.data() + x0, stride);
      } else {
        // Drawn in place: the strip's own background first.
        const Strip<false> strip{image.pixels.data() + x0, x0, x1, 0, height, stride};
        strip.Rect(x0, x1, 0, height, background);
        DrawStrip(rec, font, scratch.ranges[s], strip);
      }
    }
  };
  if (shares == 1) {
    draw(0, strips, scratch.columns);
    return;
  }
  // Each thread draws a run of neighbouring strips: strips meet only
  // their own columns of the image.
  scratch.helperColumns.resize(shares - 1);
  RunShared(shares, [&](std::size_t k) {
    draw(strips * k / shares, strips * (k + 1) / shares,
         k == 0 ? scratch.columns : scratch.helperColumns[k - 1]);
  });
}

bool RasteriseIndexed(const PsRecording& rec, const GlyphAtlas* font, LONG width, LONG height,
                      IndexedPicture& picture, RasterScratch& scratch, unsigned helpers) {
  width = std::max<LONG>(width, 0);
  height = std::max<LONG>(height, 0);
  picture.width = width;
  picture.height = height;
  picture.parts.clear();
  const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (area == 0) return true;
  if (picture.capacity < area) {
    picture.indexes.reset(new unsigned char[area]);  // every byte is written below
    picture.capacity = area;
  }

  const std::pair<std::uint32_t, std::uint32_t> begin = PassStart(rec, width, height);
  const std::uint32_t start = begin.first, background = begin.second;
  SortIntoStrips(rec, start, font, width, height, scratch);
  const std::size_t strips = scratch.bias.size();
  const std::size_t shares =
      std::min(strips, helpers > 0 && area >= kSharedPixels ? std::size_t{helpers} + 1 : std::size_t{1});
  picture.parts.resize(shares);
  scratch.threads = static_cast<unsigned>(std::max<std::size_t>(shares, 1));
  scratch.helperColumns.resize(shares - 1);
  const auto stride = static_cast<std::size_t>(width);
  std::atomic<bool> overflow{false};
  // Every strip is drawn column-major, as RasterisePass draws most, and
  // written out as indexes: the same pixels.
  RunShared(shares, [&](std::size_t k) {
    const std::size_t first = strips * k / shares, last = strips * (k + 1) / shares;
    IndexedPart& part = picture.parts[k];
    part.x0 = static_cast<LONG>(first) * kStripWidth;
    part.x1 = std::min(width, static_cast<LONG>(last) * kStripWidth);
    Palette palette;
    std::vector<std::uint32_t>& columns = k == 0 ? scratch.columns : scratch.helperColumns[k - 1];
    for (std::size_t s = first; s < last; ++s) {
      if (overflow.load(std::memory_order_relaxed)) return;
      const LONG x0 = static_cast<LONG>(s) * kStripWidth, x1 = std::min(width, x0 + kStripWidth);
      columns.resize(static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(height));
      FillPixels(columns.data(), columns.size(), background);
      DrawStrip(rec, font, scratch.ranges[s], Strip<true>{columns.data(), x0, x1, 0, height, 0});
      if (!IndexStrip(columns.data(), x1 - x0, height, picture.indexes.get() + x0, stride, palette)) {
        overflow.store(true, std::memory_order_relaxed);
        return;
      }
    }
    part.colours.assign(palette.colours, palette.colours + palette.size);
  });
  return !overflow.load();
}

void TouchPages(void* memory, std::size_t bytes) {
  // Page by page: each first write maps one page, and holds no lock that
  // the other threads' allocations would wait for.
  volatile unsigned char* p = static_cast<unsigned char*>(memory);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (std::size_t i = 0; i < bytes; i += page) p[i] = 0;
}

void PrepareIndexes(IndexedPicture& picture, std::size_t count) {
  picture.indexes.reset(new (std::nothrow) unsigned char[count]);
  picture.capacity = picture.indexes != nullptr ? count : 0;
  TouchPages(picture.indexes.get(), picture.capacity);
}

std::vector<POINTL> LinePixels(POINTL a, POINTL b, LONG width, LONG height) {
  std::vector<POINTL> out;
  LineWalk w;
  if (width <= 0 || height <= 0 || !StartLine(a, b, Clip{0, width - 1, 0, height - 1}, w)) return out;
  Walk(w, [&](std::int64_t n, std::int64_t ma, std::int64_t mb) {
    for (std::int64_t m = ma; m <= mb; ++m)
      out.push_back(w.steep ? POINTL{static_cast<LONG>(n), static_cast<LONG>(m)}
                            : POINTL{static_cast<LONG>(m), static_cast<LONG>(n)});
  });
  return out;
}
