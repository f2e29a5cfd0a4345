// The drawing pass: a line plot of every series against x, with axes
// through the origin, tick marks and labels, and in spectrum mode the
// outline of the filter band.
//
// Sections: snapshot, ranges, layout, x ticks, y ticks, axes, band, series,
// series in a zoomed view.
//
// A view (render/view.h) replaces the ranges of series 1 by its own; not
// zoomed, the picture is the full one. In a zoomed view the axes run along
// the plot's left and lower edges when 0 lies outside it, labels take the
// decimals their tick step needs, and series and band are clipped where
// they leave the view, series values beyond the y range running along the
// edge.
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
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "data/shared.h"
#include "platform/core/presentation_space.h"
#include "platform/core/window.h"
#include "render/helpers.h"
#include "render/legend.h"
#include "render/view.h"

namespace {

constexpr double kShare = kPlotShare;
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
  PlotView view;
  int magnitude;   // the bins show magnitudes
  double binStep;  // x of one bin in spectrum mode
};

using Range = PlotRange;

// Quantities of one pass.
struct Pass {
  HPS hps;
  Snapshot s;
  Range x, y;
  Range fullX;  // the full view's x range: where infinite x values stand
  Range yAxes;  // y range of the axes: series 1's, or the view's
  bool zoomed;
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

// The data version a pass draws from, held until the pass ends so that no
// change writes into it, and the columns the pass reads: the version's
// own, or under Y Log their logarithms in PlotLogs. Render thread (or
// whichever thread draws, one pass at a time).
std::shared_ptr<const DataBlock> PlotVersion;
std::shared_ptr<const DataBlock> PlotImagVersion;  // the spectra's imaginary parts, under Spectrum Magnitude
const double* PlotTable[kColumns];
std::vector<double> PlotLogs[kColumns];
std::vector<double> PlotMagnitudes[kColumns];

Snapshot TakeSnapshot() {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  Snapshot s{};
  PlotVersion = DataTable.Version();
  const int held =
      static_cast<int>(std::min<std::size_t>(PlotVersion->rows, std::numeric_limits<int>::max()));
  s.rows = RowCount < 0 ? 0 : (RowCount > held ? held : RowCount);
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
  s.view = View;
  s.magnitude = Transformed != 0 && SpectrumMagnitude != 0;
  s.binStep = PlotBinStep(FrequencyAxis, SpectrumBinWidth);
  // x, series 1 (the axes' range) and the series drawn; the other columns
  // are never read. A column the version does not hold draws nothing.
  for (int j = 0; j < kColumns; ++j)
    PlotTable[j] = PlotVersion->Holds(j) ? PlotVersion->columns[j].data() : nullptr;
  if (PlotTable[0] == nullptr) s.rows = 0;
  for (int j = 1; j <= std::max(s.series, 1); ++j)
    if (PlotTable[j] == nullptr) s.series = s.rows = 0;
  if (s.magnitude) {
    PlotImagVersion = SpectrumImag.Version();
    if (PlotImagVersion->rows < static_cast<std::size_t>(s.rows)) s.magnitude = false;
  }
  return s;
}

// Lets the pass's versions go, under the lock, so that the main thread's
// next change sees whether anyone still reads them.
void ReleaseSnapshot() {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  PlotVersion.reset();
  PlotImagVersion.reset();
}

// Under Spectrum Magnitude every bin becomes |re + i im|, before anything
// else looks at the values (in PlotMagnitudes: the version stays as it is).
void TakeMagnitudes(int rows, int series) {
  for (int j = 1; j <= std::max(series, 1); ++j) {
    const double* imag = PlotImagVersion->Holds(j) ? PlotImagVersion->columns[j].data() : nullptr;
    if (imag == nullptr || PlotTable[j] == nullptr) continue;
    PlotMagnitudes[j].resize(static_cast<std::size_t>(rows));
    PlotMagnitudeColumn(PlotTable[j], imag, PlotMagnitudes[j].data(), rows);
    PlotTable[j] = PlotMagnitudes[j].data();
  }
}

// Under Y Log every series becomes its natural logarithm; zero and negative
// values take the level of the smallest positive value of series 1 (log 1
// when it has none). NaN is not positive, so it takes that level too.
void TakeLogarithms(int rows, int series) {
  if (rows == 0) return;
  const double floorLevel = PlotLogFloor(PlotTable[1], rows);
  for (int j = 1; j <= std::max(series, 1); ++j) {
    PlotLogs[j].resize(static_cast<std::size_t>(rows));
    PlotLogColumn(PlotTable[j], PlotLogs[j].data(), rows, floorLevel);
    PlotTable[j] = PlotLogs[j].data();
  }
}

// ---------------------------------------------------------------------------
// Ranges
// ---------------------------------------------------------------------------

// Device units over which the x and the y range are laid out.
double SpanX(const Pass& p) { return PlotSpanX(p.s.cx); }
double SpanY(const Pass& p) { return PlotSpanY(p.s.cy, p.s.ascender); }

// y range of one series: scan, symmetric in spectrum mode, zero inside.
Range SeriesRange(const Pass& p, int s) {
  Range r = PlotScanColumn(PlotTable[s], p.s.rows);
  if (p.s.transformed) r = PlotSymmetric(r);
  return PlotWithZero(r, SpanY(p));
}

double ScaleY(const Pass& p) { return SpanY(p) / (p.y.max - p.y.min); }

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------
void Layout(Pass& p) {
  Range x = PlotScanColumn(PlotTable[0], p.s.rows);
  if (p.s.transformed) x = Range{0.0, (p.s.rows - 1) * p.s.binStep};
  p.fullX = PlotWithZero(x, SpanX(p));
  p.zoomed =
      PlotShownRanges(p.s.view, p.s.yLog, p.s.scaleEachCol == 0, p.fullX, SeriesRange(p, 1), &p.x, &p.y);
  p.yAxes = p.y;

  const PlotFrame f = PlotLayout(p.x, p.y, p.s.cx, p.s.cy, p.s.ascender);
  p.sx = f.sx;
  p.sy = f.sy;
  p.x0 = f.x0;
  p.y0 = f.y0;
  p.labelDrop = p.s.ascender / 2 - 2;
  p.yZero = (p.y.min <= 0.0 && 0.0 <= p.y.max) ? MapY(p, 0.0) : p.y0;
  p.xZero = (p.x.min <= 0.0 && 0.0 <= p.x.max) ? MapX(p, 0.0) : p.x0;
}

double TickStep(Range r) { return PlotTickStep(r); }

// Decimals of a label: three, as the full view has them; in a zoomed view
// as many more as the tick step needs to tell its ticks apart (at most 15).
int LabelDecimals(const Pass& p, double step) {
  if (!p.zoomed || !(step > 0.0) || !std::isfinite(step)) return 3;
  return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 3, 15);
}

// A tick value as its label reads it: in a zoomed view a value that the
// sums of steps left a rounding error away from 0 is 0, not "-0.000".
double LabelValue(const Pass& p, double v, double step) {
  return p.zoomed && std::fabs(v) < 1e-9 * step ? 0.0 : v;
}
// Significant decimals of a Y Log label, "%1.1e" unless the view is zoomed
// so far in that its ticks (dy in natural-log units) would read alike.
int LogLabelDecimals(const Pass& p, double step) {
  if (!p.zoomed || !(step > 0.0) || !std::isfinite(step)) return 1;
  return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 1, 15);
}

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
  const int decimals = LabelDecimals(p, dx);
  char text[kLabelChars];
  ForEachTick(p.x, dx, [&](double v) {
    std::snprintf(text, sizeof text, "%4.*f", decimals, LabelValue(p, v, dx));
    const int n = static_cast<int>(std::strlen(text));
    const long long h = static_cast<long long>(p.s.charWidth / 2) * n;
    const int at = MapX(p, v);
    Text(p.hps, ClampToInt(at - h), TruncToInt(p.y0 - 1.1 * p.s.ascender), text);
    Line(p.hps, POINTL{at, AddClamped(p.yZero, kTickHalf)}, POINTL{at, AddClamped(p.yZero, -kTickHalf)});
  });
}

void YTicks(const Pass& p) {
  const double dy = TickStep(p.y);
  const int decimals = p.s.yLog ? LogLabelDecimals(p, dy) : LabelDecimals(p, dy);
  char text[kLabelChars];
  ForEachTick(p.y, dy, [&](double v) {
    if (p.s.yLog)
      std::snprintf(text, sizeof text, "%1.*e", decimals, std::exp(v));
    else
      std::snprintf(text, sizeof text, "%4.*f", decimals, LabelValue(p, v, dy));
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
// Through 0 where it lies in the ranges, else along the left and the lower
// edge (the full view always holds 0).
void Axes(const Pass& p) {
  const int x = p.x.min <= 0.0 && 0.0 <= p.x.max ? MapX(p, 0.0) : p.x0;
  Line(p.hps, POINTL{x, p.y0}, POINTL{x, TopEdge(p)});
  const int y = p.y.min <= 0.0 && 0.0 <= p.y.max ? MapY(p, 0.0) : p.y0;
  Line(p.hps, POINTL{p.x0, y}, POINTL{AddClamped(p.x0, RoundToInt(p.s.cx * kShare)), y});
}

// The part of the segment a-b (data coordinates) inside the x range:
// parameters t0 <= t1 of a + t (b - a); false when none of it is.
bool ClipX(const Pass& p, double ax, double bx, double* t0, double* t1) {
  *t0 = 0.0;
  *t1 = 1.0;
  const double d = bx - ax;
  if (d == 0.0) return ax >= p.x.min && ax <= p.x.max;
  double ta = (p.x.min - ax) / d, tb = (p.x.max - ax) / d;
  if (ta > tb) std::swap(ta, tb);
  *t0 = std::max(0.0, ta);
  *t1 = std::min(1.0, tb);
  return *t0 <= *t1;
}

// The part of the segment a-b inside the view rectangle, or false.
bool ClipToView(const Pass& p, double& ax, double& ay, double& bx, double& by) {
  double t0 = 0.0, t1 = 1.0;
  if (!ClipX(p, ax, bx, &t0, &t1)) return false;
  const double dy = by - ay;
  if (dy == 0.0) {
    if (ay < p.y.min || ay > p.y.max) return false;
  } else {
    double ta = (p.y.min - ay) / dy, tb = (p.y.max - ay) / dy;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  const double dx = bx - ax;
  const double x0 = ax + t0 * dx, y0 = ay + t0 * dy, x1 = ax + t1 * dx, y1 = ay + t1 * dy;
  ax = x0, ay = y0, bx = x1, by = y1;
  return true;
}

// A zoomed view draws what of the outline lies inside it, one line per
// visible piece of each side.
void ClippedBandOutline(const Pass& p, double from, double to, double t) {
  const double xs[] = {from, from, to, to, from};
  const double ys[] = {-t, t, t, -t, -t};
  for (int i = 0; i < 4; ++i) {
    double ax = xs[i], ay = ys[i], bx = xs[i + 1], by = ys[i + 1];
    if (!ClipToView(p, ax, ay, bx, by)) continue;
    Line(p.hps, POINTL{MapX(p, ax), MapY(p, ay)}, POINTL{MapX(p, bx), MapY(p, by)});
  }
}

void BandOutline(const Pass& p, double from, double to, double t) {
  if (p.zoomed) {
    ClippedBandOutline(p, from, to, t);
    return;
  }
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
  const double n = length >= 2 ? length : p.s.pointCount;
  const double lo = p.s.lowFreq, hi = p.s.hiFreq, w = p.s.binStep;
  const double t = p.s.threshold;  // negated as a double: -INT_MIN does not fit an int
  BandOutline(p, lo * w, hi * w, t);
  BandOutline(p, (n - hi) * w, (n - lo) * w, t);
}

// ---------------------------------------------------------------------------
// Series
// ---------------------------------------------------------------------------

// Device points of the pass (render thread only): the columns of the rows,
// shared by every series, and the rows of the series being drawn. A series
// is mapped in full before its first line: the mapping loop stays tight,
// and GpiLine reads a point stored whole long before, not one whose halves
// were written a moment ago (a slow read back on common processors).
std::vector<POINTL> SeriesPoints;
std::vector<std::uint8_t> RowKept;    // x of the row is a number
std::vector<std::uint8_t> PointKept;  // the point of the series is drawn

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
  const auto rows = static_cast<std::size_t>(p.s.rows);
  SeriesPoints.resize(rows);
  RowKept.resize(rows);
  PointKept.resize(rows);
  for (int r = 0; r < p.s.rows; ++r) {
    double xv = p.s.transformed ? r * p.s.binStep : PlotTable[0][r];
    if (std::isinf(xv)) xv = xv > 0.0 ? p.x.max : p.x.min;
    RowKept[r] = !std::isnan(xv);
    SeriesPoints[r].x = RowKept[r] ? MapX(p, xv) : 0;
  }
}

void ZoomedSeries(Pass& p, int s);

void Series(Pass& p, int s) {
  if (s == 1 || p.s.scaleEachCol) {
    p.y = p.s.scaleEachCol ? SeriesRange(p, s) : p.yAxes;
    p.sy = ScaleY(p);
  }
  GpiSetColor(p.hps, p.s.colors[s]);
  if (p.zoomed) {
    ZoomedSeries(p, s);
    return;
  }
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

// ---------------------------------------------------------------------------
// Series in a zoomed view
// ---------------------------------------------------------------------------

// The polyline being drawn: where the pen stands, and whether it stands at
// the end of what was drawn last.
struct Pen {
  POINTL at{0, 0};
  bool down = false;
};

void PenTo(const Pass& p, Pen& pen, POINTL to, bool join) {
  if (!join || !pen.down) {
    LineStart = to;
    GpiMove(p.hps, &LineStart);
    pen = Pen{to, true};
    return;
  }
  if (to.x == pen.at.x && to.y == pen.at.y) return;
  LineStart = pen.at;
  LineEnd = to;
  GpiLine(p.hps, &LineEnd);
  pen.at = to;
}

// Device point of a data point whose x lies in the view: y beyond the
// range runs along the edge, unless the series has a scale of its own.
POINTL ZoomedPoint(const Pass& p, double x, double y) {
  x = std::clamp(x, p.x.min, p.x.max);
  int dy;
  if (y >= p.y.max)
    dy = TopEdge(p);
  else if (y <= p.y.min)
    dy = p.y0;
  else
    dy = MapY(p, y);
  return POINTL{MapX(p, x), dy};
}

// An infinite value stands one view height beyond the edge it runs along.
double FiniteY(const Pass& p, double v) {
  if (!std::isinf(v)) return v;
  const double h = p.y.max - p.y.min;
  const double beyond = v > 0.0 ? p.y.max + h : p.y.min - h;
  return std::isfinite(beyond) ? beyond : (v > 0.0 ? p.y.max : p.y.min);
}

// One segment: clipped where it crosses the left and right edges, and
// bent where it crosses the top and bottom edges so that the part beyond
// runs along them.
void ZoomedSegment(const Pass& p, Pen& pen, double ax, double ay, double bx, double by, bool join) {
  double t0 = 0.0, t1 = 1.0;
  if (!ClipX(p, ax, bx, &t0, &t1)) {
    pen.down = false;
    return;
  }
  const double dx = bx - ax, dy = by - ay;
  const double cx0 = t0 == 0.0 ? ax : (dx > 0 ? p.x.min : p.x.max);
  const double cx1 = t1 == 1.0 ? bx : (dx > 0 ? p.x.max : p.x.min);
  // The ends themselves where they are kept: t * dy may be 0 * inf.
  const double cy0 = t0 == 0.0 ? ay : ay + t0 * dy;
  const double cy1 = t1 == 1.0 ? by : ay + t1 * dy;
  PenTo(p, pen, ZoomedPoint(p, cx0, cy0), join && t0 == 0.0);
  // Crossings of the top and bottom edges between the clipped ends, in order.
  double ts[2];
  int n = 0;
  for (const double edge : {p.y.min, p.y.max}) {
    if ((cy0 - edge) * (cy1 - edge) < 0.0) ts[n++] = (edge - cy0) / (cy1 - cy0);
  }
  if (n == 2 && ts[0] > ts[1]) std::swap(ts[0], ts[1]);
  for (int i = 0; i < n; ++i) {
    const double cross = std::clamp(ts[i], 0.0, 1.0);
    PenTo(p, pen, ZoomedPoint(p, cx0 + cross * (cx1 - cx0), cy0 + cross * (cy1 - cy0)), true);
  }
  PenTo(p, pen, ZoomedPoint(p, cx1, cy1), true);
}

void ZoomedSeries(Pass& p, int s) {
  Pen pen;
  bool have = false;  // a previous point to draw from
  double px = 0.0, py = 0.0;
  for (int r = 0; r < p.s.rows; ++r) {
    double xv = p.s.transformed ? r * p.s.binStep : PlotTable[0][r];
    if (std::isinf(xv)) xv = xv > 0.0 ? p.fullX.max : p.fullX.min;
    const double yv = PlotTable[s][r];
    if (std::isnan(xv) || std::isnan(yv)) {
      have = false;
      pen.down = false;
      continue;
    }
    const double y = FiniteY(p, yv);
    if (have) {
      ZoomedSegment(p, pen, px, py, xv, y, true);
    } else if (xv >= p.x.min && xv <= p.x.max) {
      PenTo(p, pen, ZoomedPoint(p, xv, y), false);
    }
    have = true;
    px = xv;
    py = y;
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
  // The working tables are static: a second pass, such as an exported
  // picture's on the main thread, waits for the one in progress.
  static std::mutex passLock;
  std::lock_guard<std::mutex> pass(passLock);
  Pass p{};
  p.hps = hps;
  p.s = TakeSnapshot();
  const PlotLegend legend = TakeLegend();
  // A move or line for each row of each series, and a few hundred more for
  // the grid, the ticks and the labels.
  PsReserve(hps, static_cast<std::size_t>(p.s.series) * static_cast<std::size_t>(p.s.rows) + 512);

  // 1. Clear.
  RECTL rect{0, 0, p.s.cx, p.s.cy};
  if (ClientWindow != nullptr) WinQueryWindowRect(ClientWindow, &rect);
  WinFillRect(hps, &rect, p.s.background);

  // 2. Working copy: magnitudes of the bins, logarithms under Y Log.
  if (p.s.magnitude) TakeMagnitudes(p.s.rows, p.s.series);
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

  // 15. The legend, over the series.
  DrawLegend(hps, legend, MapX(p, p.x.max), TopEdge(p), p.s.charWidth, p.s.ascender);
  ReleaseSnapshot();
}
