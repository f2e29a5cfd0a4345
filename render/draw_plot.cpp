// The drawing pass: a line plot of every series against x, with axes
// through the origin, tick marks and labels, and in spectrum mode the
// outline of the filter band.
//
// Sections: snapshot, ranges, layout, x ticks, y ticks, axes, band, series.
//
// Decisions where the data leave the plot undefined:
//  - ranges are taken over finite values only; a range of zero width, or
//    one too narrow for its scale to be a finite number, is widened to a
//    unit interval around its value;
//  - under Y Log, when series 1 has no positive value, zero and negative
//    values (NaN among them) are drawn at log 1 = 0;
//  - a point whose x or y is NaN is left out: the polyline breaks there and
//    goes on at the next point; infinities run along the edges;
//  - tick loops stop at a value that is not finite or that the step no
//    longer advances, and after kMaxTicks values in any case.
#include "render/draw_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "data/shared.h"
#include "platform/presentation_space.h"
#include "platform/window.h"
#include "render/helpers.h"

namespace {

constexpr double kShare = 0.85;   // F: share of width and usable height the plot occupies
constexpr int kTickHalf = 5;      // half length of a tick mark
constexpr int kMaxTicks = 1000;   // safety bound of a tick loop
constexpr int kLabelChars = 320;  // "%4.3f" of the largest double, with room to spare

// What a pass reads of the shared state, copied under the lock.
struct Snapshot {
  int rows;
  int series;
  int transformed;
  int pointCount;
  int transformLength;
  int lowFreq, hiFreq, threshold;
  int yLog, scaleEachCol;
  int colors[kColumns];
  int background;
  int cx, cy, ascender, charWidth;
};

struct Range {
  double min;
  double max;
};

// Quantities of one pass.
struct Pass {
  HPS hps;
  Snapshot s;
  Range x, y;
  double sx, sy;
  int x0, y0, labelDrop, xZero, yZero;
};

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

// Sum of two ints held to the int range.
int AddClamped(int a, int b) { return ClampToInt(static_cast<long long>(a) + b); }

int MapX(const Pass& p, double v) { return AddClamped(p.x0, RoundToInt((v - p.x.min) * p.sx)); }
int MapY(const Pass& p, double v) { return AddClamped(p.y0, RoundToInt((v - p.y.min) * p.sy)); }
int TopEdge(const Pass& p) { return AddClamped(p.y0, RoundToInt((p.y.max - p.y.min) * p.sy)); }

void Line(HPS hps, POINTL from, POINTL to) {
  LineStart = from;
  LineEnd = to;
  GpiMove(hps, &LineStart);
  GpiLine(hps, &LineEnd);
}

void Text(HPS hps, int x, int y, const char* text) {
  POINTL at{x, y};
  GpiCharStringAt(hps, &at, static_cast<LONG>(std::strlen(text)), text);
}

// ---------------------------------------------------------------------------
// Snapshot
// ---------------------------------------------------------------------------
Snapshot TakeSnapshot() {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  Snapshot s{};
  s.rows = RowCount < 0 ? 0 : (RowCount > kMaxRows ? kMaxRows : RowCount);
  s.series = SeriesCount < 0 ? 0 : (SeriesCount > kMaxSeries ? kMaxSeries : SeriesCount);
  s.transformed = Transformed;
  s.pointCount = PointCount;
  s.transformLength = TransformLength;
  s.lowFreq = LowFreq;
  s.hiFreq = HiFreq;
  s.threshold = Threshold;
  s.yLog = YLog;
  s.scaleEachCol = ScaleEachCol;
  std::memcpy(s.colors, ColorTable, sizeof s.colors);
  s.background = BackgroundColor;
  s.cx = ClientWidth;
  s.cy = ClientHeight;
  s.ascender = CharHeight;
  s.charWidth = CharWidth;
  // x, series 1 (the axes' range) and the series drawn; the other columns
  // are never read.
  const int columns = std::max(s.series, 1) + 1;
  for (int j = 0; j < columns; ++j) std::memcpy(PlotTable[j], DataTable[j], sizeof(double) * s.rows);
  return s;
}

// Under Y Log every series becomes its natural logarithm; zero and negative
// values take the level of the smallest positive value of series 1 (log 1
// when it has none). NaN is not positive, so it takes that level too.
void TakeLogarithms(int rows, int series) {
  double m = std::numeric_limits<double>::infinity();
  for (int r = 0; r < rows; ++r)
    if (PlotTable[1][r] < m && PlotTable[1][r] > 0.0) m = PlotTable[1][r];
  const double floorLevel = std::isinf(m) ? 0.0 : std::log(m);
  for (int j = 1; j <= std::max(series, 1); ++j) {
    for (int r = 0; r < rows; ++r) {
      const double v = PlotTable[j][r];
      PlotTable[j][r] = v > 0.0 ? std::log(v) : floorLevel;
    }
  }
}

// ---------------------------------------------------------------------------
// Ranges
// ---------------------------------------------------------------------------

// Smallest and largest finite value of a column; {0, 0} when there is none.
Range ScanColumn(const double* v, int rows) {
  Range r{0.0, 0.0};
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

Range Symmetric(Range r) {
  if (AbsDouble(r.max) > AbsDouble(r.min))
    r.min = -AbsDouble(r.max);
  else
    r.max = AbsDouble(r.min);
  return r;
}

// The zero rule; then a width that is zero or not a normal number, or so
// small that `span` device units over it overflow, becomes a unit interval
// around the value, as for zero width.
Range WithZero(Range r, double span) {
  if (r.min > 0.0) r.min = 0.0;
  if (r.max < 0.0) r.max = 0.0;
  const double width = r.max - r.min;
  if (!std::isnormal(width) || !std::isfinite(span / width)) {
    r.min -= 0.5;
    r.max += 0.5;
  }
  return r;
}

// Device units over which the x and the y range are laid out.
double SpanX(const Pass& p) { return p.s.cx * kShare; }
double SpanY(const Pass& p) { return (static_cast<double>(p.s.cy) - p.s.ascender) * kShare; }

// y range of one series: scan, symmetric in spectrum mode, zero inside.
Range SeriesRange(const Pass& p, int s) {
  Range r = ScanColumn(PlotTable[s], p.s.rows);
  if (p.s.transformed) r = Symmetric(r);
  return WithZero(r, SpanY(p));
}

double ScaleY(const Pass& p) { return SpanY(p) / (p.y.max - p.y.min); }

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------
void Layout(Pass& p) {
  p.x = ScanColumn(PlotTable[0], p.s.rows);
  if (p.s.transformed) p.x = Range{0.0, static_cast<double>(p.s.rows - 1)};
  p.x = WithZero(p.x, SpanX(p));
  p.y = SeriesRange(p, 1);

  p.sx = SpanX(p) / (p.x.max - p.x.min);
  p.sy = ScaleY(p);
  p.x0 = RoundToInt((1.0 - kShare) / 2.0 * p.s.cx);
  p.y0 = AddClamped(RoundToInt((1.0 - kShare) / 2.0 * p.s.cy), p.s.ascender);
  p.labelDrop = p.s.ascender / 2 - 2;
  p.yZero = (p.y.min <= 0.0 && 0.0 <= p.y.max) ? MapY(p, 0.0) : p.y0;
  p.xZero = (p.x.min <= 0.0 && 0.0 <= p.x.max) ? MapX(p, 0.0) : p.x0;
}

// Tick spacing of a range: a nice fifth of its nice ceiling.
double TickStep(Range r) { return NiceStep(NiceStep(r.max - r.min, 0) / 5.0, 1); }

// Calls draw(v) for min, max, then base + step, base + 2 step, ... below max.
template <typename Draw>
void ForEachTick(Range r, double step, Draw draw) {
  draw(r.min);
  draw(r.max);
  if (!(step > 0.0) || !std::isfinite(step)) return;
  double v = std::floor(r.min / step) * step + step;
  for (int i = 0; i < kMaxTicks && std::isfinite(v) && v < r.max; ++i) {
    draw(v);
    const double next = v + step;
    if (!(next > v)) break;
    v = next;
  }
}

// ---------------------------------------------------------------------------
// Ticks and labels
// ---------------------------------------------------------------------------
void XTicks(const Pass& p) {
  const double dx = TickStep(p.x);
  char text[kLabelChars];
  ForEachTick(p.x, dx, [&](double v) {
    std::snprintf(text, sizeof text, "%4.3f", v);
    const int n = static_cast<int>(std::strlen(text));
    const long long h = static_cast<long long>(p.s.charWidth / 2) * n;
    const int at = MapX(p, v);
    Text(p.hps, ClampToInt(at - h), TruncToInt(p.y0 - 1.1 * p.s.ascender), text);
    Line(p.hps, POINTL{at, AddClamped(p.yZero, kTickHalf)}, POINTL{at, AddClamped(p.yZero, -kTickHalf)});
  });
}

void YTicks(const Pass& p) {
  const double dy = TickStep(p.y);
  char text[kLabelChars];
  ForEachTick(p.y, dy, [&](double v) {
    if (p.s.yLog)
      std::snprintf(text, sizeof text, "%1.1e", std::exp(v));
    else
      std::snprintf(text, sizeof text, "%4.3f", v);
    const int n = static_cast<int>(std::strlen(text));
    const int w = TruncToInt(n * (p.s.charWidth * 1.1));
    const int at = MapY(p, v);
    Text(p.hps, ClampToInt(static_cast<long long>(p.x0) - w), AddClamped(at, -p.labelDrop), text);
    Line(p.hps, POINTL{AddClamped(p.xZero, kTickHalf), at}, POINTL{AddClamped(p.xZero, -kTickHalf), at});
  });
}

// ---------------------------------------------------------------------------
// Axes and filter band
// ---------------------------------------------------------------------------
void Axes(const Pass& p) {
  if (p.x.min <= 0.0 && 0.0 <= p.x.max) {
    const int at = MapX(p, 0.0);
    Line(p.hps, POINTL{at, p.y0}, POINTL{at, TopEdge(p)});
  }
  if (p.y.min <= 0.0 && 0.0 <= p.y.max) {
    const int at = MapY(p, 0.0);
    Line(p.hps, POINTL{p.x0, at}, POINTL{AddClamped(p.x0, RoundToInt(p.s.cx * kShare)), at});
  }
}

void BandOutline(const Pass& p, double from, double to, double t) {
  const POINTL corners[] = {
      {MapX(p, from), MapY(p, -t)}, {MapX(p, from), MapY(p, t)},  {MapX(p, to), MapY(p, t)},
      {MapX(p, to), MapY(p, -t)},   {MapX(p, from), MapY(p, -t)},
  };
  LineStart = corners[0];
  GpiMove(p.hps, &LineStart);
  for (int i = 1; i < 5; ++i) {
    LineEnd = corners[i];
    GpiLine(p.hps, &LineEnd);
  }
}

// The bands Smooth works on: their mirror is taken in the length of the kept
// spectra, which Deriv or Splines in spectrum mode leave as they were while
// they change PointCount; PointCount only when no spectrum is kept.
void FilterBand(const Pass& p) {
  const int length = p.s.transformLength;
  const double n = length >= 2 && length <= kMaxTransform ? length : p.s.pointCount;
  const double lo = p.s.lowFreq, hi = p.s.hiFreq;
  const double t = p.s.threshold;  // negated as a double: -INT_MIN does not fit an int
  BandOutline(p, lo, hi, t);
  BandOutline(p, n - hi, n - lo, t);
}

// ---------------------------------------------------------------------------
// Series
// ---------------------------------------------------------------------------

// Device points of the pass (render thread only): the columns of the rows,
// shared by every series, and the rows of the series being drawn. A series
// is mapped in full before its first line: the mapping loop stays tight,
// and GpiLine reads a point stored whole long before, not one whose halves
// were written a moment ago (a slow read back on common processors).
POINTL SeriesPoints[kMaxRows];
bool RowKept[kMaxRows];    // x of the row is a number
bool PointKept[kMaxRows];  // the point of the series is drawn

// Device y of value v of a series, or false when the point is left out
// (NaN). Infinities run along the top and the bottom edge.
bool SeriesY(const Pass& p, double v, int* y) {
  if (std::isnan(v)) return false;
  if (std::isinf(v))
    *y = v > 0.0 ? TopEdge(p) : p.y0;
  else if (p.s.scaleEachCol)
    *y = MapY(p, v);
  else if (v > p.y.max)
    *y = TopEdge(p);
  else if (v < p.y.min)
    *y = p.y0;
  else
    *y = MapY(p, v);
  return true;
}

// Device x of row r: X(r) in spectrum mode, else X of its x value; an
// infinite x stands at the left or the right edge, a NaN leaves the row out.
void RowColumns(const Pass& p) {
  for (int r = 0; r < p.s.rows; ++r) {
    double xv = p.s.transformed ? static_cast<double>(r) : PlotTable[0][r];
    if (std::isinf(xv)) xv = xv > 0.0 ? p.x.max : p.x.min;
    RowKept[r] = !std::isnan(xv);
    SeriesPoints[r].x = RowKept[r] ? MapX(p, xv) : 0;
  }
}

void Series(Pass& p, int s) {
  if (s == 1 || p.s.scaleEachCol) {
    p.y = SeriesRange(p, s);
    p.sy = ScaleY(p);
  }
  GpiSetColor(p.hps, p.s.colors[s]);
  for (int r = 0; r < p.s.rows; ++r) {
    int y = 0;
    PointKept[r] = RowKept[r] && SeriesY(p, PlotTable[s][r], &y);
    SeriesPoints[r].y = y;
  }
  bool pendingMove = true;
  for (int r = 0; r < p.s.rows; ++r) {
    if (!PointKept[r]) {
      pendingMove = true;
      continue;
    }
    LineStart = LineEnd;
    LineEnd = SeriesPoints[r];
    if (pendingMove) {
      LineStart = LineEnd;
      GpiMove(p.hps, &LineStart);
      pendingMove = false;
    } else {
      GpiLine(p.hps, &LineEnd);
    }
  }
}

}  // namespace

void TakeCharMetrics(HPS hps) {
  FONTMETRICS metrics{};
  GpiQueryFontMetrics(hps, sizeof metrics, &metrics);
  std::lock_guard<std::mutex> guard(SharedDataLock);
  CharHeight = metrics.lMaxAscender;
  CharWidth = metrics.lMaxCharInc;
}

void DrawPlot(HPS hps) {
  Pass p{};
  p.hps = hps;
  p.s = TakeSnapshot();
  // A move or line for each row of each series, and a few hundred more for
  // the grid, the ticks and the labels.
  PsReserve(hps, static_cast<std::size_t>(p.s.series) * static_cast<std::size_t>(p.s.rows) + 512);

  // 1. Clear.
  RECTL rect{0, 0, p.s.cx, p.s.cy};
  if (ClientWindow != nullptr) WinQueryWindowRect(ClientWindow, &rect);
  WinFillRect(hps, &rect, p.s.background);

  // 2. Working copy under Y Log.
  if (p.s.yLog) TakeLogarithms(p.s.rows, p.s.series);

  // 3-6. Ranges of series 1 and layout.
  Layout(p);

  // 7-11. Ticks and labels in the grid colour.
  GpiSetColor(hps, p.s.colors[0]);
  XTicks(p);
  YTicks(p);

  // 12-13. Axes and, in spectrum mode, the filter band.
  Axes(p);
  if (p.s.transformed) FilterBand(p);

  // 14. Series, later ones over earlier ones.
  RowColumns(p);
  for (int s = 1; s <= p.s.series && !ClosingDown.load(std::memory_order_relaxed); ++s) Series(p, s);
}
