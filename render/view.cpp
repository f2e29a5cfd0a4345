// The view mapping: ranges, layout, and the views the window's commands ask
// for. The drawing pass and the window use the same functions, so a point
// under the pointer is the point the picture shows there.
//
// Sections: ranges | layout | shown ranges | views of the shared data
#include "render/view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/helpers.h"

// ---------------------------------------------------------------------------
// Ranges
// ---------------------------------------------------------------------------
PlotRange PlotScanColumn(const double* v, int rows) {
  PlotRange r{0.0, 0.0};
  bool any = false;
  for (int i = 0; i < rows; ++i) {
    if (!std::isfinite(v[i])) continue;
    if (!any) {
      r = {v[i], v[i]};
      any = true;
    } else if (v[i] > r.max) {
      r.max = v[i];
    } else if (v[i] < r.min) {
      r.min = v[i];
    }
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

PlotRange PlotWidened(PlotRange r, double span) {
  const double width = r.max - r.min;
  if (!std::isnormal(width) || !std::isfinite(span / width)) {
    r.min -= 0.5;
    r.max += 0.5;
  }
  return r;
}

PlotRange PlotWithZero(PlotRange r, double span) {
  if (r.min > 0.0) r.min = 0.0;
  if (r.max < 0.0) r.max = 0.0;
  return PlotWidened(r, span);
}

double PlotTickStep(PlotRange r) { return NiceStep(NiceStep(r.max - r.min, 0) / 5.0, 1); }

double PlotSpanX(int cx) { return cx * kPlotShare; }
double PlotSpanY(int cy, int ascender) { return (static_cast<double>(cy) - ascender) * kPlotShare; }

double PlotBinStep(int frequencyAxis, double binWidth) {
  return frequencyAxis != 0 && std::isfinite(binWidth) && binWidth > 0.0 ? binWidth : 1.0;
}

void PlotMagnitudeColumn(const double* re, const double* im, double* out, int rows) {
  for (int r = 0; r < rows; ++r) out[r] = std::hypot(re[r], im[r]);
}

double PlotLogFloor(const double* series1, int rows) {
  double m = std::numeric_limits<double>::infinity();
  for (int r = 0; r < rows; ++r)
    if (series1[r] < m && series1[r] > 0.0) m = series1[r];
  return std::isinf(m) ? 0.0 : std::log(m);
}

void PlotLogColumn(const double* in, double* out, int rows, double floorLevel) {
  for (int r = 0; r < rows; ++r) out[r] = in[r] > 0.0 ? std::log(in[r]) : floorLevel;
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------
PlotFrame PlotLayout(PlotRange x, PlotRange y, int cx, int cy, int ascender) {
  PlotFrame f{};
  f.x = x;
  f.y = y;
  f.sx = PlotSpanX(cx) / (x.max - x.min);
  f.sy = PlotSpanY(cy, ascender) / (y.max - y.min);
  f.x0 = RoundToInt((1.0 - kPlotShare) / 2.0 * cx);
  f.y0 = ClampToInt(static_cast<long long>(RoundToInt((1.0 - kPlotShare) / 2.0 * cy)) + ascender);
  return f;
}

double PlotDataX(const PlotFrame& f, double column) { return f.x.min + (column - f.x0) / f.sx; }
double PlotDataY(const PlotFrame& f, double row) { return f.y.min + (row - f.y0) / f.sy; }

// ---------------------------------------------------------------------------
// Shown ranges
// ---------------------------------------------------------------------------
bool PlotViewUsable(const PlotView& v) {
  const auto usable = [](double lo, double hi) {
    const double width = hi - lo;
    const double size = std::max(std::fabs(lo), std::fabs(hi));
    // Below about 1e-12 of the values the doubles no longer tell the pixels
    // apart; the second bound keeps the scale of a plot side finite.
    return std::isfinite(lo) && std::isfinite(hi) && std::isfinite(width) && width > 0.0 &&
           width >= 1e-12 * size && width >= 1e-290;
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

double ViewLogs[kMaxRows];  // main thread: one series' logarithms under Y Log
double ViewMagnitudes[2][kMaxRows];  // main thread: series 1's and another's magnitudes

int Rows() { return std::clamp(RowCount, 0, kMaxRows); }

bool Magnitudes() { return Transformed != 0 && SpectrumMagnitude != 0; }

// Column s as the bins show it: magnitudes under Spectrum Magnitude.
const double* BinColumn(int s, double* scratch) {
  if (!Magnitudes()) return DataTable[s];
  PlotMagnitudeColumn(DataTable[s], SpectrumImag[s], scratch, Rows());
  return scratch;
}

// Column s (0 for x) as the drawing pass sees it: magnitudes, then
// logarithms under Y Log.
const double* ShownColumn(int s) {
  if (s == 0) return DataTable[0];
  const double* values = BinColumn(s, ViewMagnitudes[1]);
  if (YLog == 0) return values;
  PlotLogColumn(values, ViewLogs, Rows(), PlotLogFloor(BinColumn(1, ViewMagnitudes[0]), Rows()));
  return ViewLogs;
}

// y range of series s as the full view draws it.
PlotRange FullSeriesRange(int s) {
  PlotRange r = PlotScanColumn(ShownColumn(s), Rows());
  if (Transformed) r = PlotSymmetric(r);
  return PlotWithZero(r, PlotSpanY(ClientHeight, CharHeight));
}

PlotRange TightX() {
  if (Transformed) return PlotRange{0.0, (Rows() - 1) * PlotBinStep(FrequencyAxis, SpectrumBinWidth)};
  return PlotScanColumn(DataTable[0], Rows());
}

// A tight range out to the next multiples of a nice step near a twentieth
// of its width: a margin of a few per cent that ends on round values.
PlotRange ToTicks(PlotRange r, double span) {
  r = PlotWidened(r, span);
  const double d = NiceStep((r.max - r.min) / 20.0, 1);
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

PlotGeometry PlotCurrentGeometry() {
  PlotGeometry g{};
  g.fullX = PlotWithZero(TightX(), PlotSpanX(ClientWidth));
  g.fullY = FullSeriesRange(1);
  g.yZoomable = ScaleEachCol == 0;
  PlotRange shownX, shownY;
  g.zoomed = PlotShownRanges(View, YLog, g.yZoomable, g.fullX, g.fullY, &shownX, &shownY);
  g.frame = PlotLayout(shownX, shownY, ClientWidth, ClientHeight, CharHeight);
  return g;
}

PlotRange PlotSeriesRangeNow(const PlotGeometry& g, int s) {
  if (g.yZoomable) return g.frame.y;
  return FullSeriesRange(s);
}

double PlotSeriesValueAt(const PlotGeometry& g, int s, double row) {
  PlotFrame f = g.frame;
  f.y = PlotSeriesRangeNow(g, s);
  f.sy = PlotSpanY(ClientHeight, CharHeight) / (f.y.max - f.y.min);
  return PlotDataY(f, row);
}

PlotView PlotFitView(const PlotGeometry& g) {
  const PlotRange x = ToTicks(TightX(), PlotSpanX(ClientWidth));
  const PlotRange y = ToTicks(PlotScanColumn(ShownColumn(1), Rows()), PlotSpanY(ClientHeight, CharHeight));
  return UsableOr(g, ViewOf(g, x, y));
}

PlotView PlotZoomView(const PlotGeometry& g, double factor, double atX, double atY, bool zoomX, bool zoomY) {
  const auto zoom = [factor](PlotRange r, double at) {
    return PlotRange{at - (at - r.min) / factor, at + (r.max - at) / factor};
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
  const double dx = dxDevice / f.sx, dy = dyDevice / f.sy;
  return UsableOr(g, ViewOf(g, PlotRange{f.x.min - dx, f.x.max - dx}, PlotRange{f.y.min - dy, f.y.max - dy}));
}

PlotView PlotShiftView(const PlotGeometry& g, double fx, double fy) {
  const PlotFrame& f = g.frame;
  const double dx = fx * (f.x.max - f.x.min), dy = fy * (f.y.max - f.y.min);
  return UsableOr(g, ViewOf(g, PlotRange{f.x.min + dx, f.x.max + dx}, PlotRange{f.y.min + dy, f.y.max + dy}));
}
