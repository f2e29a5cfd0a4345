// The view mapping: ranges, layout, and the views the window's commands ask
// for. The drawing pass and the window use the same functions, so a point
// under the pointer is the point the picture shows there.
//
// Sections: ranges | layout | shown ranges | views of the shared data
#include "render/view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "render/helpers.h"

// ---------------------------------------------------------------------------
// Ranges
// ---------------------------------------------------------------------------
PlotRange PlotDrawnRange(const PlotStats& st, int yLog, double logFloor) {
  if (yLog == 0) return st.lo <= st.hi ? PlotRange{st.lo, st.hi} : PlotRange{0.0, 0.0};
  bool any = false;
  PlotRange r{0.0, 0.0};
  if (st.posLo <= st.posHi) {
    r = PlotRange{std::log(st.posLo), std::log(st.posHi)};
    any = true;
  }
  if ((st.flags & kStatsNotPositive) != 0) {
    if (!any) return PlotRange{logFloor, logFloor};
    if (logFloor > r.max) r.max = logFloor;
    if (logFloor < r.min) r.min = logFloor;
  }
  return r;
}

PlotRange PlotSymmetric(PlotRange r) {
  if (AbsDouble(r.max) > AbsDouble(r.min))
    r.min = -AbsDouble(r.max);
  else
    r.max = AbsDouble(r.min);
  return r;
}

namespace {
// A width that can be laid out over `span` device units: normal, or
// overflowing between finite ends, and not so small that the scale overflows.
bool LayableWidth(PlotRange r, double span) {
  const double width = r.max - r.min;
  if (std::isinf(width) && std::isfinite(r.min) && std::isfinite(r.max)) return r.max > r.min;
  return std::isnormal(width) && std::isfinite(span / width);
}
}  // namespace

PlotRange PlotWidened(PlotRange r, double span) {
  if (LayableWidth(r, span)) return r;
  const PlotRange unit{r.min - 0.5, r.max + 0.5};
  if (LayableWidth(unit, span) || !std::isfinite(r.min) || !std::isfinite(r.max)) return unit;
  // Far from 0 a unit does not change the value: a millionth of it instead.
  constexpr double kBig = std::numeric_limits<double>::max();
  const double d = std::max(std::fabs(r.min), std::fabs(r.max)) * 1e-6;
  return PlotRange{std::max(-kBig, r.min - d), std::min(kBig, r.max + d)};
}

PlotRange PlotWithZero(PlotRange r, double span) {
  if (r.min > 0.0) r.min = 0.0;
  if (r.max < 0.0) r.max = 0.0;
  return PlotWidened(r, span);
}

double PlotTickStep(PlotRange r) {
  const double width = r.max - r.min;
  const double ceiling = NiceStep(width, 0);
  if ((std::isfinite(width) && std::isfinite(ceiling)) || !std::isfinite(r.min) || !std::isfinite(r.max))
    return NiceStep(ceiling / 5.0, 1);
  // The width or its nice ceiling beyond the largest double: from halves.
  return NiceStep(NiceStep(PlotHalfWidth(r), 0) / 5.0 * 2.0, 1);
}

double PlotSpanX(int cx) { return cx * kPlotShare; }
double PlotSpanY(int cy, int ascender) { return (static_cast<double>(cy) - ascender) * kPlotShare; }

double PlotBinStep(int frequencyAxis, double binWidth) {
  return frequencyAxis != 0 && std::isfinite(binWidth) && binWidth > 0.0 ? binWidth : 1.0;
}

void PlotMagnitudeColumn(const double* re, const double* im, double* out, int rows) {
  for (int r = 0; r < rows; ++r) out[r] = std::hypot(re[r], im[r]);
}

double PlotLogFloor(const PlotStats& series1) {
  return series1.posLo <= series1.posHi ? std::log(series1.posLo) : 0.0;
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------
PlotAxis PlotAxisOf(PlotRange r, double span, int origin) {
  const double width = r.max - r.min;
  if (std::isinf(width) && std::isfinite(r.min) && std::isfinite(r.max))
    return PlotAxis{r.min, span / (r.max * 0.5 - r.min * 0.5), true, origin};
  return PlotAxis{r.min, span / width, false, origin};
}

double PlotAxisValue(const PlotAxis& a, double device) {
  const double d = (device - a.origin) / a.scale;
  const double v = a.halves ? (a.min * 0.5 + d) * 2.0 : a.min + d;
  // Beyond a range that reaches the largest double, the largest double.
  constexpr double kBig = std::numeric_limits<double>::max();
  if (std::isfinite(v) || !std::isfinite(device) || !std::isfinite(a.min)) return v;
  return device > a.origin ? kBig : -kBig;
}

double PlotHalfWidth(PlotRange r) { return r.max * 0.5 - r.min * 0.5; }

PlotFrame PlotLayout(PlotRange x, PlotRange y, int cx, int cy, int ascender) {
  PlotFrame f{};
  f.x = x;
  f.y = y;
  f.x0 = RoundToInt((1.0 - kPlotShare) / 2.0 * cx);
  f.y0 = ClampToInt(static_cast<long long>(RoundToInt((1.0 - kPlotShare) / 2.0 * cy)) + ascender);
  f.mx = PlotAxisOf(x, PlotSpanX(cx), f.x0);
  f.my = PlotAxisOf(y, PlotSpanY(cy, ascender), f.y0);
  f.sx = f.mx.halves ? f.mx.scale * 0.5 : f.mx.scale;
  f.sy = f.my.halves ? f.my.scale * 0.5 : f.my.scale;
  return f;
}

double PlotDataX(const PlotFrame& f, double column) { return PlotAxisValue(f.mx, column); }
double PlotDataY(const PlotFrame& f, double row) { return PlotAxisValue(f.my, row); }

// ---------------------------------------------------------------------------
// Shown ranges
// ---------------------------------------------------------------------------
bool PlotViewUsable(const PlotView& v) {
  const auto usable = [](double lo, double hi) {
    const double half = PlotHalfWidth(PlotRange{lo, hi});
    const double size = std::max(std::fabs(lo), std::fabs(hi));
    // Below about 1e-12 of the values the doubles no longer tell the pixels
    // apart; the second bound keeps the scale of a plot side finite. A width
    // beyond the largest double is laid out from halves.
    return std::isfinite(lo) && std::isfinite(hi) && half > 0.0 && half >= 0.5e-12 * size && half >= 0.5e-290;
  };
  return usable(v.xMin, v.xMax) && usable(v.yMin, v.yMax);
}

bool PlotShownRanges(const PlotView& v, int yLog, bool yZoomable, PlotRange fullX, PlotRange fullY,
                     PlotRange* x, PlotRange* y) {
  *x = fullX;
  *y = fullY;
  if (v.zoomed == 0 || !PlotViewUsable(v)) return false;
  *x = PlotRange{v.xMin, v.xMax};
  if (yZoomable && v.yLog == yLog) *y = PlotRange{v.yMin, v.yMax};
  return true;
}

// ---------------------------------------------------------------------------
// Views of the shared data (main thread)
// ---------------------------------------------------------------------------
namespace {

std::vector<double> ViewMagnitudes[kColumns];  // main thread: the bins' magnitudes under Spectrum Magnitude
std::shared_ptr<const PlotIndex> ViewIndex;    // main thread: the index PlotSharedSource last gave

// What ViewMagnitudes were made from, and the index of those magnitudes
// (main thread): made again only when a version they come from changes.
struct ViewMagnitudesKey {
  std::uint64_t data = 0, imag = 0;
  std::size_t rows = 0;
  int series = -1;
} ViewMagnitudesOf;
std::shared_ptr<const PlotIndex> ViewMagnitudesIndex;

bool Magnitudes() { return Transformed != 0 && SpectrumMagnitude != 0; }

// y range of series s as the full view draws it.
PlotRange FullSeriesRange(const PlotSource& d, int s) {
  const double floorLevel = YLog ? PlotLogFloor(PlotWholeColumn(d, 1)) : 0.0;
  PlotRange r = PlotDrawnRange(PlotWholeColumn(d, s), YLog, floorLevel);
  if (Transformed) r = PlotSymmetric(r);
  return PlotWithZero(r, PlotSpanY(ClientHeight, CharHeight));
}

// Series 1's drawn values, tight.
PlotRange TightY(const PlotSource& d) {
  const double floorLevel = YLog ? PlotLogFloor(PlotWholeColumn(d, 1)) : 0.0;
  return PlotDrawnRange(PlotWholeColumn(d, 1), YLog, floorLevel);
}

PlotRange TightX(const PlotSource& d) {
  if (Transformed)
    return PlotRange{0.0, (static_cast<double>(d.rows) - 1.0) * PlotBinStep(FrequencyAxis, SpectrumBinWidth)};
  return PlotDrawnRange(PlotWholeColumn(d, 0), 0, 0.0);
}

// A tight range out to the next multiples of a nice step near a twentieth
// of its width: a margin of a few per cent that ends on round values.
PlotRange ToTicks(PlotRange r, double span) {
  r = PlotWidened(r, span);
  const double d = NiceStep(PlotHalfWidth(r) / 10.0, 1);  // a twentieth of the width, from halves
  const PlotRange out{std::floor(r.min / d) * d, std::ceil(r.max / d) * d};
  return std::isfinite(out.min) && std::isfinite(out.max) && out.max > out.min ? out : r;
}

PlotView ViewOf(const PlotGeometry& g, PlotRange x, PlotRange y) {
  if (!g.yZoomable) y = g.frame.y;
  return PlotView{1, x.min, x.max, y.min, y.max, YLog};
}

// The view asked for when it can be drawn, else the one shown now.
PlotView UsableOr(const PlotGeometry& g, const PlotView& wanted) {
  if (PlotViewUsable(wanted)) return wanted;
  PlotView now = ViewOf(g, g.frame.x, g.frame.y);
  now.zoomed = g.zoomed ? 1 : 0;
  return now;
}

}  // namespace

PlotSource PlotSharedSource() {
  PlotSource d{};
  std::size_t rows = RowCount < 0 ? 0 : std::min(static_cast<std::size_t>(RowCount), DataTable.Rows());
  int series = std::clamp(SeriesCount, 0, kMaxSeries);
  // The columns as they are (the main thread alone changes them); a
  // column not held draws nothing, as in the pass.
  for (int j = 0; j < kColumns; ++j) d.column[j] = DataTable.Column(j);
  if (d.column[0] == nullptr) rows = 0;
  for (int j = 1; j <= std::max(series, 1); ++j)
    if (d.column[j] == nullptr) series = 0, rows = 0;
  const bool magnitudes = Magnitudes() && rows > 0 && SpectrumImag.Rows() >= rows;
  d.rows = rows;
  d.series = series;
  if (magnitudes) {
    const ViewMagnitudesKey key{DataTable.Serial(), SpectrumImag.Serial(), rows, series};
    // Short data are made again on every call, as before.
    const bool current = rows >= kPlotIndexFrom && key.data == ViewMagnitudesOf.data &&
                         key.imag == ViewMagnitudesOf.imag && key.rows == ViewMagnitudesOf.rows &&
                         key.series == ViewMagnitudesOf.series;
    for (int j = 1; j <= std::max(series, 1); ++j) {
      const double* imag = SpectrumImag.Column(j);
      if (imag == nullptr) continue;
      if (!current) {
        ViewMagnitudes[j].resize(rows);
        PlotMagnitudeColumn(d.column[j], imag, ViewMagnitudes[j].data(), static_cast<int>(rows));
      }
      d.column[j] = ViewMagnitudes[j].data();
    }
    if (!current) {
      // Long magnitudes get an index of their own, once, so that no
      // pointer move reads them all again.
      ViewMagnitudesOf = key;
      ViewMagnitudesIndex.reset();
      if (rows >= kPlotIndexFrom) ViewMagnitudesIndex = std::make_shared<const PlotIndex>(PlotBuildIndex(d));
    }
    ViewIndex = ViewMagnitudesIndex;
  } else {
    // The index a pass has built for this version, or for an earlier one
    // of its lineage (the rows appended since are read); without it the
    // ranges come from the rows.
    ViewIndex = rows < kPlotIndexFrom ? nullptr : PlotIndexBuilt(DataTable.Lineage(), rows);
  }
  d.index = ViewIndex.get();
  return d;
}

PlotGeometry PlotCurrentGeometry() {
  const PlotSource d = PlotSharedSource();
  PlotGeometry g{};
  g.fullX = PlotWithZero(TightX(d), PlotSpanX(ClientWidth));
  g.fullY = FullSeriesRange(d, 1);
  g.yZoomable = ScaleEachCol == 0;
  PlotRange shownX, shownY;
  g.zoomed = PlotShownRanges(View, YLog, g.yZoomable, g.fullX, g.fullY, &shownX, &shownY);
  g.frame = PlotLayout(shownX, shownY, ClientWidth, ClientHeight, CharHeight);
  return g;
}

PlotRange PlotSeriesRangeNow(const PlotGeometry& g, int s) {
  if (g.yZoomable) return g.frame.y;
  return FullSeriesRange(PlotSharedSource(), s);
}

double PlotSeriesValueAt(const PlotGeometry& g, int s, double row) {
  PlotFrame f = g.frame;
  f.y = PlotSeriesRangeNow(g, s);
  f.sy = PlotSpanY(ClientHeight, CharHeight) / (f.y.max - f.y.min);
  return PlotDataY(f, row);
}

PlotView PlotFitView(const PlotGeometry& g) {
  const PlotSource d = PlotSharedSource();
  const PlotRange x = ToTicks(TightX(d), PlotSpanX(ClientWidth));
  const PlotRange y = ToTicks(TightY(d), PlotSpanY(ClientHeight, CharHeight));
  return UsableOr(g, ViewOf(g, x, y));
}

PlotView PlotZoomView(const PlotGeometry& g, double factor, double atX, double atY, bool zoomX, bool zoomY) {
  // From halves, so that a range wider than the largest double zooms too.
  const auto zoom = [factor](PlotRange r, double at) {
    return PlotRange{at - (at * 0.5 - r.min * 0.5) / factor * 2.0,
                     at + (r.max * 0.5 - at * 0.5) / factor * 2.0};
  };
  const PlotFrame& f = g.frame;
  const PlotRange x = zoomX ? zoom(f.x, atX) : f.x;
  const PlotRange y = zoomY ? zoom(f.y, atY) : f.y;
  return UsableOr(g, ViewOf(g, x, y));
}

PlotView PlotBoxView(const PlotGeometry& g, POINTL a, POINTL b) {
  const PlotFrame& f = g.frame;
  // A side of 3 pixels or less is a drag along the other axis: that axis alone zooms.
  const auto side = [](PlotRange now, double p, double q, bool used) {
    return used ? PlotRange{std::min(p, q), std::max(p, q)} : now;
  };
  const PlotRange x = side(f.x, PlotDataX(f, a.x), PlotDataX(f, b.x), std::abs(a.x - b.x) > 3);
  const PlotRange y = side(f.y, PlotDataY(f, a.y), PlotDataY(f, b.y), std::abs(a.y - b.y) > 3);
  return UsableOr(g, ViewOf(g, x, y));
}

PlotView PlotPanView(const PlotGeometry& g, double dxDevice, double dyDevice) {
  const PlotFrame& f = g.frame;
  const double dx = dxDevice / f.sx, dy = dyDevice / f.sy;  // finite: sx, sy are never below 1e-305
  return UsableOr(g, ViewOf(g, PlotRange{f.x.min - dx, f.x.max - dx}, PlotRange{f.y.min - dy, f.y.max - dy}));
}

PlotView PlotShiftView(const PlotGeometry& g, double fx, double fy) {
  const PlotFrame& f = g.frame;
  const double dx = fx * PlotHalfWidth(f.x) * 2.0, dy = fy * PlotHalfWidth(f.y) * 2.0;
  return UsableOr(g, ViewOf(g, PlotRange{f.x.min + dx, f.x.max + dx}, PlotRange{f.y.min + dy, f.y.max + dy}));
}
