// Rasteriser of recorded primitives.
//
//  - Line model: the pixel of a line at major coordinate t is the exact line
//    position rounded to nearest, halves toward +inf, so a line and its
//    reverse cover the same pixels. Lines are emitted as runs along the
//    major axis and written as spans, never pixel by pixel.
//  - Layout: a pass is drawn either row-major (the image layout) or
//    column-major and transposed at the end, whichever writes fewer strided
//    pixels.
//  - Clipping: end points far outside (beyond +-2^20) are first clipped in
//    double precision so that the integer arithmetic cannot overflow.
#include "platform/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr double kGuard = 1048576.0;  // coordinates beyond this are clipped first

// ---------------------------------------------------------------------------
// Integer helpers
// ---------------------------------------------------------------------------
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {  // b > 0
  std::int64_t q = a / b;
  if ((a % b) != 0 && (a < 0)) --q;
  return q;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }  // b > 0

// ---------------------------------------------------------------------------
// Target: a pixel buffer with strides, either layout
// ---------------------------------------------------------------------------
struct Target {
  std::uint32_t* pixels;
  LONG width;
  LONG height;
  bool columnMajor;

  // Index of device pixel (x, y), y growing upward.
  std::size_t Index(LONG x, LONG y) const {
    LONG row = height - 1 - y;
    return columnMajor ? static_cast<std::size_t>(x) * height + row
                       : static_cast<std::size_t>(row) * width + x;
  }

  // Device pixels (x, y0..y1), already clipped.
  void VerticalSpan(LONG x, LONG y0, LONG y1, std::uint32_t c) const {
    if (columnMajor) {
      std::uint32_t* p = pixels + static_cast<std::size_t>(x) * height + (height - 1 - y1);
      std::fill_n(p, y1 - y0 + 1, c);
    } else {
      std::uint32_t* p = pixels + static_cast<std::size_t>(height - 1 - y1) * width + x;
      for (LONG y = y1; y >= y0; --y, p += width) *p = c;
    }
  }

  // Device pixels (x0..x1, y), already clipped.
  void HorizontalSpan(LONG x0, LONG x1, LONG y, std::uint32_t c) const {
    if (!columnMajor) {
      std::fill_n(pixels + static_cast<std::size_t>(height - 1 - y) * width + x0, x1 - x0 + 1, c);
    } else {
      std::uint32_t* p = pixels + static_cast<std::size_t>(x0) * height + (height - 1 - y);
      for (LONG x = x0; x <= x1; ++x, p += height) *p = c;
    }
  }
};

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------

// Clips a segment to the guard box in double precision; false if it misses.
bool ClipToGuard(double& x0, double& y0, double& x1, double& y1) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 + kGuard, kGuard - x0, y0 + kGuard, kGuard - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    double r = q[i] / p[i];
    if (p[i] < 0.0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy, nx1 = x0 + t1 * dx, ny1 = y0 + t1 * dy;
  x0 = std::round(nx0);
  y0 = std::round(ny0);
  x1 = std::round(nx1);
  y1 = std::round(ny1);
  return true;
}

// Runs of a line along its major axis m (m0 < m1 after normalising), with
// the minor coordinate n(m) = floor((2*n0*dm + dm + 2*dn*(m - m0)) / (2*dm)).
// Calls emit(minor, majorFirst, majorLast) for each run within [lo, hi] of
// the major axis; the caller clips the minor coordinate.
template <typename Emit>
void MajorRuns(std::int64_t m0, std::int64_t n0, std::int64_t m1, std::int64_t n1, std::int64_t lo,
               std::int64_t hi, Emit emit) {
  if (m1 < m0) {
    std::swap(m0, m1);
    std::swap(n0, n1);
  }
  const std::int64_t dm = m1 - m0;  // >= 0
  const std::int64_t dn = n1 - n0;
  std::int64_t first = std::max(m0, lo), last = std::min(m1, hi);
  if (first > last) return;
  if (dm == 0) {  // a single pixel
    emit(n0, m0, m0);
    return;
  }
  const std::int64_t D = 2 * dm;
  const std::int64_t N0 = 2 * n0 * dm + dm;
  auto minorAt = [&](std::int64_t m) { return FloorDiv(N0 + 2 * dn * (m - m0), D); };
  std::int64_t m = first;
  while (m <= last) {
    std::int64_t n = minorAt(m);
    std::int64_t end = last;
    if (dn > 0) {
      std::int64_t tmax = CeilDiv((n + 1) * D - N0, 2 * dn) - 1;
      end = std::min(end, m0 + tmax);
    } else if (dn < 0) {
      std::int64_t tmax = FloorDiv(N0 - n * D, -2 * dn);
      end = std::min(end, m0 + tmax);
    }
    if (end < m) end = m;  // guards the loop against any rounding surprise
    emit(n, m, end);
    m = end + 1;
  }
}

template <typename Vertical, typename Horizontal>
void LineRuns(POINTL a, POINTL b, LONG width, LONG height, Vertical vertical, Horizontal horizontal) {
  double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
  if (std::fabs(x0) > kGuard || std::fabs(y0) > kGuard || std::fabs(x1) > kGuard ||
      std::fabs(y1) > kGuard) {
    if (!ClipToGuard(x0, y0, x1, y1)) return;
  }
  const auto ix0 = static_cast<std::int64_t>(x0), iy0 = static_cast<std::int64_t>(y0);
  const auto ix1 = static_cast<std::int64_t>(x1), iy1 = static_cast<std::int64_t>(y1);
  if (std::llabs(iy1 - iy0) >= std::llabs(ix1 - ix0)) {
    MajorRuns(iy0, ix0, iy1, ix1, 0, height - 1, [&](std::int64_t x, std::int64_t ya, std::int64_t yb) {
      if (x >= 0 && x < width) vertical(static_cast<LONG>(x), static_cast<LONG>(ya), static_cast<LONG>(yb));
    });
  } else {
    MajorRuns(ix0, iy0, ix1, iy1, 0, width - 1, [&](std::int64_t y, std::int64_t xa, std::int64_t xb) {
      if (y >= 0 && y < height) horizontal(static_cast<LONG>(xa), static_cast<LONG>(xb), static_cast<LONG>(y));
    });
  }
}

// ---------------------------------------------------------------------------
// Fills and text
// ---------------------------------------------------------------------------
void FillRect(const Target& t, const PsPrimitive& op) {
  LONG x0 = std::max<LONG>(op.p.x, 0), y0 = std::max<LONG>(op.p.y, 0);
  LONG x1 = std::min<LONG>(op.q.x, t.width), y1 = std::min<LONG>(op.q.y, t.height);
  if (x0 >= x1 || y0 >= y1) return;
  std::uint32_t c = 0xFF000000u | ColorIndexToRgb(op.a);
  if (x0 == 0 && y0 == 0 && x1 == t.width && y1 == t.height) {
    std::fill_n(t.pixels, static_cast<std::size_t>(t.width) * t.height, c);
    return;
  }
  for (LONG y = y0; y < y1; ++y) t.HorizontalSpan(x0, x1 - 1, y, c);
}

std::uint32_t Blend(std::uint32_t bg, std::uint32_t fg, unsigned a) {
  auto mix = [a](std::uint32_t b, std::uint32_t f) { return (b * (255 - a) + f * a + 127) / 255; };
  std::uint32_t r = mix((bg >> 16) & 0xFF, (fg >> 16) & 0xFF);
  std::uint32_t g = mix((bg >> 8) & 0xFF, (fg >> 8) & 0xFF);
  std::uint32_t b = mix(bg & 0xFF, fg & 0xFF);
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

void DrawText(const Target& t, const GlyphAtlas& font, POINTL at, const char* text, std::size_t n,
              std::uint32_t color) {
  std::int64_t pen = at.x;
  for (std::size_t i = 0; i < n; ++i) {
    const Glyph& g = font.glyphs[static_cast<unsigned char>(text[i]) & 0x7F];
    const std::int64_t gx = pen + g.left, gy = static_cast<std::int64_t>(at.y) + g.top;
    for (int row = 0; row < g.height; ++row) {
      const std::int64_t y = gy - row;
      if (y < 0 || y >= t.height) continue;
      for (int col = 0; col < g.width; ++col) {
        const std::int64_t x = gx + col;
        if (x < 0 || x >= t.width) continue;
        unsigned a = g.coverage[static_cast<std::size_t>(row) * g.width + col];
        if (a == 0) continue;
        std::uint32_t& px = t.pixels[t.Index(static_cast<LONG>(x), static_cast<LONG>(y))];
        px = a == 255 ? color : Blend(px, color, a);
      }
    }
    pen += g.advance;
    if (pen > t.width + 4096) break;
  }
}

// Strided pixels that lines would write in each layout, to pick the layout.
bool PreferColumnMajor(const PsRecording& rec, LONG width, LONG height) {
  double steep = 0.0, flat = 0.0;
  POINTL pos{0, 0};
  for (const PsPrimitive& op : rec.ops) {
    if (op.op == PsOp::Move) pos = op.p;
    if (op.op != PsOp::Line) continue;
    double dx = std::fabs(static_cast<double>(op.p.x) - pos.x);
    double dy = std::fabs(static_cast<double>(op.p.y) - pos.y);
    if (dy >= dx)
      steep += std::min(dy, static_cast<double>(height));
    else
      flat += std::min(dx, static_cast<double>(width));
    pos = op.p;
  }
  // A transpose costs about two passes over the image.
  return steep - flat > 2.0 * static_cast<double>(width) * height;
}

void Transpose(const std::uint32_t* src, std::uint32_t* dst, LONG width, LONG height) {
  constexpr LONG B = 32;
  for (LONG x0 = 0; x0 < width; x0 += B) {
    const LONG xe = std::min(width, x0 + B);
    for (LONG r0 = 0; r0 < height; r0 += B) {
      const LONG re = std::min(height, r0 + B);
      for (LONG x = x0; x < xe; ++x) {
        const std::uint32_t* s = src + static_cast<std::size_t>(x) * height;
        for (LONG r = r0; r < re; ++r) dst[static_cast<std::size_t>(r) * width + x] = s[r];
      }
    }
  }
}

}  // namespace

void RasterisePass(const PsRecording& rec, const GlyphAtlas* font, LONG width, LONG height,
                   PsImage& image, std::vector<std::uint32_t>& scratch) {
  width = std::max<LONG>(width, 0);
  height = std::max<LONG>(height, 0);
  image.width = width;
  image.height = height;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  image.pixels.resize(count);
  if (count == 0) return;

  const bool columnMajor = PreferColumnMajor(rec, width, height);
  if (columnMajor) scratch.resize(count);
  Target t{columnMajor ? scratch.data() : image.pixels.data(), width, height, columnMajor};

  std::uint32_t color = 0xFF000000u | ColorIndexToRgb(CLR_NEUTRAL);
  POINTL pos{0, 0};
  for (const PsPrimitive& op : rec.ops) {
    switch (op.op) {
      case PsOp::Fill:
        FillRect(t, op);
        break;
      case PsOp::Color:
        color = 0xFF000000u | ColorIndexToRgb(op.a);
        break;
      case PsOp::Move:
        pos = op.p;
        break;
      case PsOp::Line:
        LineRuns(
            pos, op.p, width, height, [&](LONG x, LONG y0, LONG y1) { t.VerticalSpan(x, y0, y1, color); },
            [&](LONG x0, LONG x1, LONG y) { t.HorizontalSpan(x0, x1, y, color); });
        pos = op.p;
        break;
      case PsOp::Text:
        if (font != nullptr) DrawText(t, *font, op.p, rec.texts.data() + op.text, op.length, color);
        pos = op.p;
        break;
    }
  }
  if (columnMajor) Transpose(scratch.data(), image.pixels.data(), width, height);
}

std::vector<POINTL> LinePixels(POINTL a, POINTL b, LONG width, LONG height) {
  std::vector<POINTL> out;
  LineRuns(
      a, b, width, height,
      [&](LONG x, LONG y0, LONG y1) {
        for (LONG y = y0; y <= y1; ++y) out.push_back({x, y});
      },
      [&](LONG x0, LONG x1, LONG y) {
        for (LONG x = x0; x <= x1; ++x) out.push_back({x, y});
      });
  return out;
}
