// The drawing pass: a line plot of every series against x, with axes
// through the origin, tick marks and labels, and in spectrum mode the
// outline of the filter band.
//
// Sections: snapshot, ranges, layout, x ticks, y ticks, axes, band, series
// (pen, per column, every segment, a zoomed view's clipping).
//
// The pass draws from a PlotSource: column pointers, row and series counts
// and, for long data, a block index. Under Y Log it takes the logarithms of
// the values it reads, never of a copy of every row.
//
// A view (render/view.h) replaces the ranges of series 1 by its own; not
// zoomed, the picture is the full one. In a zoomed view the axes run along
// the plot's left and lower edges when 0 lies outside it, labels take the
// decimals their tick step needs, and series and band are cut where they
// leave the view; only infinite values run along its top and bottom edges.
//
// Per column: the rows of one device column of x share a device x, so the
// segments between them are vertical and together cover the pixels from the
// lowest to the highest of them; the segments into and out of the column
// start at its first and end at its last row. Drawing the first, lowest,
// highest and last point therefore gives exactly the pixels of every
// segment, also where a zoomed view cuts them (the cut of a column's
// vertical pixels is the cut of their union). With an index and x in order
// the rows of a column come from a binary search and its extremes from the
// index: a pass costs pixels x series, not rows.
//
// Decisions where the data leave the plot undefined:
//  - ranges are taken over finite values only; a range of zero width, or
//    one too narrow for its scale to be a finite number, is widened to a
//    unit interval around its value; a width beyond the largest double is
//    laid out from halves;
//  - under Y Log, when series 1 has no positive value, zero and negative
//    values (NaN among them) are drawn at log 1 = 0;
//  - a point whose x or y is NaN is left out: the polyline breaks there and
//    goes on at the next point; infinities run along the edges;
//  - the labels of an axis whose "%4.3f" text of an end would be longer
//    than kFixedLabelChars are written with an exponent;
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

#include "data/series_names.h"
#include "data/shared.h"
#include "platform/core/presentation_space.h"
#include "platform/core/window.h"
#include "render/helpers.h"
#include "render/legend.h"
#include "render/time_ticks.h"
#include "render/view.h"

namespace {

// The end points of the line being drawn. A pass runs on the render thread
// and an Export's on the main thread, so each thread has its own.
thread_local POINTL LineStart;
thread_local POINTL LineEnd;

constexpr double kShare = kPlotShare;
constexpr int kTickHalf = 5;           // half length of a tick mark
constexpr int kMaxTicks = 1000;        // safety bound of a tick loop
constexpr int kLabelChars = 320;       // "%4.3f" of the largest double, with room to spare
constexpr int kFixedLabelChars = 21;   // longest label written without an exponent
constexpr std::size_t kRowsRead = 16;  // a column of this few rows is read row by row
constexpr double kInf = std::numeric_limits<double>::infinity();

using Range = PlotRange;

// Quantities of one pass.
struct Pass {
  HPS hps;
  PlotSettings s;
  const PlotSource* d;
  PlotPath path;
  std::size_t rows;
  int series;
  double logFloor;  // under Y Log: the level of values that are not positive
  double binStep;   // in spectrum mode: x of one bin
  Range x, y;
  Range fullX;  // the full view's x range: where infinite x values stand
  Range yAxes;  // y range of the axes: series 1's, or the view's
  bool zoomed;
  PlotAxis ax, ay;
  int x0, y0, labelDrop, xZero, yZero;
  bool dense;  // rows read one by one are four times the device columns: draw them per column
};

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

// Sum of two ints held to the int range.
int AddClamped(int a, int b) { return ClampToInt(static_cast<long long>(a) + b); }

int MapX(const Pass& p, double v) { return PlotAxisMap(p.ax, v); }
int MapY(const Pass& p, double v) { return PlotAxisMap(p.ay, v); }
int TopEdge(const Pass& p) { return MapY(p, p.y.max); }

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
// change writes into it; under Spectrum Magnitude also the imaginary parts'
// version and the magnitudes made from the two. Whichever thread draws,
// one pass at a time (DrawPlot's passLock).
std::shared_ptr<const DataBlock> PlotVersion;
std::shared_ptr<const DataBlock> PlotImagVersion;
std::shared_ptr<const PlotIndex> PlotVersionIndex;  // the index the pass reads, if any
std::vector<double> PlotMagnitudes[kColumns];

// What the magnitudes in PlotMagnitudes were made from, and the serial that
// stands for them as a version of their own (so that their index is built
// once, not on every pass).
struct MagnitudesKey {
  std::uint64_t data = 0, imag = 0;
  std::size_t rows = 0;
  int series = -1;
  std::uint64_t serial = 0;
} PlotMagnitudesOf;

// The settings, and the source pointed at the version's columns: x, series
// 1 (the axes' range) and the series drawn; a column the version does not
// hold draws nothing.
PlotSettings TakeSnapshot(PlotSource& data) {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  PlotSettings s{};
  PlotVersion = DataTable.Version();
  std::size_t rows = RowCount < 0 ? 0 : std::min(static_cast<std::size_t>(RowCount), PlotVersion->rows);
  int series = std::clamp(SeriesCount, 0, kMaxSeries);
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
  s.xTimes = XHoldsTimes;
  for (int j = 0; j < kColumns; ++j)
    data.column[j] = PlotVersion->Holds(j) ? PlotVersion->columns[j].data() : nullptr;
  if (data.column[0] == nullptr) rows = 0;
  for (int j = 1; j <= std::max(series, 1); ++j)
    if (data.column[j] == nullptr) series = 0, rows = 0;
  if (s.magnitude) {
    PlotImagVersion = SpectrumImag.Version();
    if (PlotImagVersion->rows < rows) s.magnitude = 0;
  }
  data.rows = rows;
  data.series = series;
  data.index = nullptr;
  return s;
}

// Lets the pass's versions go, under the lock, so that the main thread's
// next change sees whether anyone still reads them.
void ReleaseSnapshot() {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  PlotVersion.reset();
  PlotImagVersion.reset();
  PlotVersionIndex.reset();
}

// Under Spectrum Magnitude every bin becomes |re + i im|, before anything
// else looks at the values: in PlotMagnitudes, the version stays as it is.
// They are made again only when a version they come from changes. Returns
// the serial that stands for the values the source now reads.
std::uint64_t TakeMagnitudes(PlotSource& data) {
  if (data.rows == 0) return PlotVersion->Serial();
  MagnitudesKey& key = PlotMagnitudesOf;
  const bool current = key.data == PlotVersion->Serial() && key.imag == PlotImagVersion->Serial() &&
                       key.rows == data.rows && key.series == data.series;
  for (int j = 1; j <= std::max(data.series, 1); ++j) {
    const double* imag = PlotImagVersion->Holds(j) ? PlotImagVersion->columns[j].data() : nullptr;
    if (imag == nullptr) continue;  // no imaginary parts: the real ones as they are
    if (!current) {
      PlotMagnitudes[j].resize(data.rows);
      PlotMagnitudeColumn(data.column[j], imag, PlotMagnitudes[j].data(), static_cast<int>(data.rows));
    }
    data.column[j] = PlotMagnitudes[j].data();
  }
  if (!current)
    key = MagnitudesKey{PlotVersion->Serial(), PlotImagVersion->Serial(), data.rows, data.series,
                        DataSerialNext()};
  return key.serial;
}

// ---------------------------------------------------------------------------
// Ranges
// ---------------------------------------------------------------------------

// Device units over which the x and the y range are laid out.
double SpanX(const Pass& p) { return PlotSpanX(p.s.cx); }
double SpanY(const Pass& p) { return PlotSpanY(p.s.cy, p.s.ascender); }

// The value series s has at row r as the pass draws it: its logarithm under
// Y Log, where values that are not positive (NaN among them) take the floor.
double ValueAt(const Pass& p, int s, std::size_t r) {
  const double v = p.d->column[s][r];
  if (p.s.yLog == 0) return v;
  return v > 0.0 ? std::log(v) : p.logFloor;
}

// y range of one series: scan, symmetric in spectrum mode, zero inside.
Range SeriesRange(const Pass& p, int s) {
  Range r = PlotDrawnRange(PlotWholeColumn(*p.d, s), p.s.yLog, p.logFloor);
  if (p.s.transformed) r = PlotSymmetric(r);
  return PlotWithZero(r, SpanY(p));
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------
void Layout(Pass& p) {
  Range x = PlotDrawnRange(PlotWholeColumn(*p.d, 0), 0, 0.0);
  if (p.s.transformed) x = Range{0.0, (static_cast<double>(p.rows) - 1.0) * p.binStep};
  p.fullX = PlotWithZero(x, SpanX(p));
  p.zoomed =
      PlotShownRanges(p.s.view, p.s.yLog, p.s.scaleEachCol == 0, p.fullX, SeriesRange(p, 1), &p.x, &p.y);
  p.yAxes = p.y;

  const PlotFrame f = PlotLayout(p.x, p.y, p.s.cx, p.s.cy, p.s.ascender);
  p.ax = f.mx;
  p.ay = f.my;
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

// Whether an axis' labels take an exponent: when "%4.*f" of an end of its
// range is longer than kFixedLabelChars.
bool LabelsWithExponent(Range r, int decimals) {
  char text[kLabelChars];
  const double far = std::max(std::fabs(r.min), std::fabs(r.max));
  std::snprintf(text, sizeof text, "%4.*f", decimals, -far);
  return std::strlen(text) > static_cast<std::size_t>(kFixedLabelChars);
}

// "%4.*f" of v, or with `exponent` v with an exponent and as many digits
// as tell ticks `step` apart.
void FixedLabel(char* text, std::size_t size, int decimals, bool exponent, double v, double step) {
  if (!exponent) {
    std::snprintf(text, size, "%4.*f", decimals, v);
    return;
  }
  int digits = 3;
  if (step > 0.0 && std::isfinite(step) && v != 0.0)
    digits = std::clamp(static_cast<int>(std::ceil(std::log10(std::fabs(v) / step))), 3, 13);
  std::snprintf(text, size, "%.*e", digits, v);  // at most 21 characters: -1.0000000000000e+308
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
// The x ticks of times at calendar steps, their labels dates or times; the
// ends take the step's format. False when the range cannot be read as dates.
bool TimeXTicks(const Pass& p) {
  TimeAxis axis;
  if (!TimeAxisTicks(p.x.min, p.x.max, SpanX(p), p.s.charWidth, axis)) return false;
  for (const TimeTick& t : axis.ticks) {
    const long long h = static_cast<long long>(p.s.charWidth / 2) * static_cast<long long>(t.label.size());
    const int at = MapX(p, t.at);
    Text(p.hps, ClampToInt(at - h), TruncToInt(p.y0 - 1.1 * p.s.ascender), t.label.c_str());
    Line(p.hps, POINTL{at, AddClamped(p.yZero, kTickHalf)}, POINTL{at, AddClamped(p.yZero, -kTickHalf)});
  }
  return true;
}

void XTicks(const Pass& p) {
  if (p.s.xTimes != 0 && p.s.transformed == 0 && TimeXTicks(p)) return;
  const double dx = TickStep(p.x);
  const int decimals = LabelDecimals(p, dx);
  const bool exponent = LabelsWithExponent(p.x, decimals);
  char text[kLabelChars];
  ForEachTick(p.x, dx, [&](double v) {
    FixedLabel(text, sizeof text, decimals, exponent, LabelValue(p, v, dx), dx);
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
  const bool exponent = LabelsWithExponent(p.y, decimals);
  char text[kLabelChars];
  ForEachTick(p.y, dy, [&](double v) {
    if (p.s.yLog)
      std::snprintf(text, sizeof text, "%1.*e", decimals, std::exp(v));
    else
      FixedLabel(text, sizeof text, decimals, exponent, LabelValue(p, v, dy), dy);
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
  const double lo = p.s.lowFreq, hi = p.s.hiFreq, w = p.binStep;
  const double t = p.s.threshold;  // negated as a double: -INT_MIN does not fit an int
  BandOutline(p, lo * w, hi * w, t);
  BandOutline(p, (n - hi) * w, (n - lo) * w, t);
}

// ---------------------------------------------------------------------------
// Series: the pen
// ---------------------------------------------------------------------------

// Where the pen stands, whether a polyline goes on from there, and whether
// a line has ended there (so the pixel under it is drawn).
struct Pen {
  POINTL at{0, 0};
  bool down = false;
  bool inked = false;
};

bool Same(POINTL a, POINTL b) { return a.x == b.x && a.y == b.y; }

void MoveTo(const Pass& p, Pen& pen, POINTL to) {
  LineStart = to;
  GpiMove(p.hps, &LineStart);
  pen = Pen{to, true, false};
}

void LineTo(const Pass& p, Pen& pen, POINTL to) {
  LineStart = pen.at;
  LineEnd = to;
  GpiLine(p.hps, &LineEnd);
  pen.at = to;
  pen.inked = true;
}

// A line, unless it would only draw again the pixel the pen stands on.
void ChainTo(const Pass& p, Pen& pen, POINTL to) {
  if (pen.inked && Same(pen.at, to)) return;
  LineTo(p, pen, to);
}

// x of row r as the pass draws it: the bin in spectrum mode; an infinite x
// stands at the full view's left or right edge.
double RowX(const Pass& p, std::size_t r) {
  if (p.s.transformed) return static_cast<double>(r) * p.binStep;
  const double v = p.d->column[0][r];
  return std::isinf(v) ? (v > 0.0 ? p.fullX.max : p.fullX.min) : v;
}

// Device y of value v of a series, or false when the point is left out
// (NaN). Infinities run along the top and the bottom edge; without a
// scale of its own a series runs along them beyond series 1's range.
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

// The lowest and highest value drawn from values with these stats (none
// NaN, or under Y Log), with +inf and -inf standing for `top` and `bottom`.
Range DrawnExtent(const Pass& p, const PlotStats& st, double bottom, double top) {
  Range e{kInf, -kInf};
  const auto take = [&e](double v) {
    e.min = std::min(e.min, v);
    e.max = std::max(e.max, v);
  };
  if (p.s.yLog == 0) {
    if (st.lo <= st.hi) take(st.lo), take(st.hi);
    if ((st.flags & kStatsNegInf) != 0) take(bottom);
  } else {
    if (st.posLo <= st.posHi) take(std::log(st.posLo)), take(std::log(st.posHi));
    if ((st.flags & kStatsNotPositive) != 0) take(p.logFloor);
  }
  if ((st.flags & kStatsPosInf) != 0) take(top);
  return e;
}

// Whether the inner rows of a column must be read one by one: a NaN breaks
// the line there (under Y Log a NaN is drawn at the floor).
bool ReadRows(const Pass& p, const PlotStats& st) { return p.s.yLog == 0 && (st.flags & kStatsNaN) != 0; }

// ---------------------------------------------------------------------------
// Series: columns of x
// ---------------------------------------------------------------------------

// Whether the rows of a device column can be found by binary search: with
// an index (long data) and x in order. Short data are read row by row.
bool BySearch(const Pass& p) {
  const PlotIndex* ix = p.d->index;
  return ix != nullptr && ix->rows == p.rows && (p.s.transformed != 0 || ix->xOrdered);
}

// The first row in [lo, hi) for which `above` holds, or hi: binary search,
// `above` being false then true along the rows.
template <typename Above>
std::size_t FirstRowBetween(std::size_t lo, std::size_t hi, Above above) {
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (above(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// The first row in [from, to) for which `above` holds, `above` being false
// then true along the rows (x in order): exponential then binary search
// from `from`, so a short step costs a few looks.
template <typename Above>
std::size_t FirstRowWhere(std::size_t from, std::size_t to, Above above) {
  std::size_t lo = from, step = 1, hi = from;
  while (hi < to && !above(hi)) {
    lo = hi + 1;
    hi = std::min(to, hi + step);
    step *= 2;
  }
  return FirstRowBetween(lo, std::min(hi, to), above);
}

// Device columns ahead of the one drawn whose rows are asked of memory: the
// rows of device columns lie far apart in a long column, and reading each
// column's few rows would otherwise wait for memory every time.
constexpr std::size_t kColumnsAhead = 8;

// Asks for the cache lines of v[from, to) ahead of their reading.
void PrefetchRows(const double* v, std::size_t from, std::size_t to) {
  for (std::size_t r = from; r < to; r += 8) __builtin_prefetch(v + r);
  if (from < to) __builtin_prefetch(v + to - 1);
}

// As FirstRowWhere, looking first at `guess` in [from, to]: from a right
// guess or a near one the search takes a few looks at nearby rows.
template <typename Above>
std::size_t FirstRowNear(std::size_t from, std::size_t to, std::size_t guess, Above above) {
  guess = std::clamp(guess, from, to);
  if (guess < to && !above(guess)) return FirstRowWhere(guess + 1, to, above);
  // The row is in [from, guess]: exponential search back, then binary.
  std::size_t lo = from, hi = guess, step = 1;
  while (hi > from) {
    const std::size_t probe = hi - std::min(step, hi - from);
    if (!above(probe)) {
      lo = probe + 1;
      break;
    }
    hi = probe;
    step *= 2;
  }
  return FirstRowBetween(lo, hi, above);
}

// The rows the pass draws from, [first, end), cut into device columns:
// column k holds rows starts[k] to starts[k + 1] - 1.
struct Columns {
  std::size_t first = 0, end = 0;
  std::vector<std::size_t> starts;
};

Columns FindColumns(const Pass& p) {
  Columns c;
  c.end = p.rows;
  if (p.zoomed) {
    c.first = FirstRowWhere(0, p.rows, [&](std::size_t r) { return RowX(p, r) >= p.x.min; });
    c.end = FirstRowWhere(c.first, p.rows, [&](std::size_t r) { return RowX(p, r) > p.x.max; });
  }
  // A column's rows are looked for first where the column before it would
  // put them: as many, for x at even steps.
  std::size_t width = 0;
  for (std::size_t r = c.first; r < c.end;) {
    c.starts.push_back(r);
    const int column = MapX(p, RowX(p, r));
    const auto above = [&](std::size_t q) { return MapX(p, RowX(p, q)) > column; };
    if (width != 0 && p.s.transformed == 0) {
      const std::size_t ahead = r + kColumnsAhead * width;
      if (ahead < c.end) PrefetchRows(p.d->column[0], ahead - 1, ahead + 1);
    }
    const std::size_t next =
        width == 0 ? FirstRowWhere(r + 1, c.end, above) : FirstRowNear(r + 1, c.end, r + width, above);
    width = next - r;
    r = next;
  }
  c.starts.push_back(c.end);
  return c;
}

// The full view's series in device units: a column's rows kept as the
// column, its first, lowest, highest and last device row, which the pen
// draws when the next column begins.
struct DeviceColumns {
  const Pass& p;
  Pen pen;
  bool broken = true;  // the next point begins a polyline
  bool active = false;
  std::size_t count = 0;
  LONG x = 0, first = 0, lo = 0, hi = 0, last = 0;

  void Point(int dx, int dy) {
    if (active && dx == x) {
      last = dy;
      lo = std::min(lo, static_cast<LONG>(dy));
      hi = std::max(hi, static_cast<LONG>(dy));
      ++count;
      return;
    }
    Flush();
    const POINTL at{dx, dy};
    if (broken)
      MoveTo(p, pen, at);
    else
      LineTo(p, pen, at);
    broken = false;
    active = true;
    count = 1;
    x = dx;
    first = lo = hi = last = dy;
  }
  // Rows after the first of the active column: `n` of them, `dlo` to `dhi`,
  // the last at `dlast`.
  void Extend(LONG dlo, LONG dhi, LONG dlast, std::size_t n) {
    lo = std::min({lo, dlo, dlast});
    hi = std::max({hi, dhi, dlast});
    last = dlast;
    count += n;
  }
  void Break() {
    Flush();
    broken = true;
  }
  // The column's vertical line from its lowest to its highest row, ending
  // at its last row.
  void Flush() {
    if (!active) return;
    active = false;
    if (count < 2) return;
    const POINTL a{x, lo}, b{x, hi}, end{x, last};
    const bool highFirst = last == lo || (last != hi && first == hi);
    ChainTo(p, pen, highFirst ? b : a);
    ChainTo(p, pen, highFirst ? a : b);
    ChainTo(p, pen, end);
  }
};

// Feeds row r of series s to the full view's columns.
void FeedRow(const Pass& p, DeviceColumns& out, int s, std::size_t r) {
  const double xv = RowX(p, r);
  int y = 0;
  if (std::isnan(xv) || !SeriesY(p, ValueAt(p, s, r), &y)) {
    out.Break();
    return;
  }
  out.Point(MapX(p, xv), y);
}

// Device points of a pass read row by row (short data), on the thread that
// draws: x of every row mapped once for all series, then y of the series
// being drawn, each series in full before its first line. The drawing loop
// then reads points stored whole long before, not ones whose halves were
// written a moment ago (a slow read back on common processors).
struct RowPoints {
  std::vector<POINTL> at;
  std::vector<bool> rowKept;          // x of the row is a number
  std::unique_ptr<bool[]> pointKept;  // the point of the series is drawn (bool: stores to it alias nothing)
  std::size_t capacity = 0;
};
thread_local RowPoints Points;

void MapRowColumns(const Pass& p) {
  Points.at.resize(p.rows);
  Points.rowKept.resize(p.rows);
  if (Points.capacity < p.rows) {
    Points.pointKept = std::make_unique<bool[]>(p.rows);
    Points.capacity = p.rows;
  }
  POINTL* at = Points.at.data();
  for (std::size_t r = 0; r < p.rows; ++r) {
    const double xv = RowX(p, r);
    const bool kept = !std::isnan(xv);
    Points.rowKept[r] = kept;
    at[r].x = kept ? MapX(p, xv) : 0;
  }
}

// Series s read row by row, with `perColumn` each run of rows in one device
// column drawn as its first point, a vertical line from its lowest to its
// highest point, and its last point; else a line to every row.
void SeriesOfRows(const Pass& p, int s, bool perColumn) {
  POINTL* at = Points.at.data();
  bool* kept = Points.pointKept.get();
  const double* column = p.d->column[s];
  const std::vector<bool>& rowKept = Points.rowKept;
  if (p.s.yLog) {
    for (std::size_t r = 0; r < p.rows; ++r) {
      int y = 0;
      const double v = column[r];
      kept[r] = rowKept[r] && SeriesY(p, v > 0.0 ? std::log(v) : p.logFloor, &y);
      at[r].y = y;
    }
  } else {
    for (std::size_t r = 0; r < p.rows; ++r) {
      int y = 0;
      kept[r] = rowKept[r] && SeriesY(p, column[r], &y);
      at[r].y = y;
    }
  }
  if (!perColumn) {
    bool pendingMove = true;
    for (std::size_t r = 0; r < p.rows; ++r) {
      if (!kept[r]) {
        pendingMove = true;
        continue;
      }
      LineStart = LineEnd;
      LineEnd = at[r];
      if (pendingMove) {
        LineStart = LineEnd;
        GpiMove(p.hps, &LineStart);
        pendingMove = false;
      } else {
        GpiLine(p.hps, &LineEnd);
      }
    }
    return;
  }
  Pen pen;
  bool broken = true;
  for (std::size_t r = 0; r < p.rows;) {
    if (!kept[r]) {
      broken = true;
      ++r;
      continue;
    }
    const LONG x = at[r].x, first = at[r].y;
    LONG lo = first, hi = first;
    std::size_t q = r + 1;
    for (; q < p.rows && kept[q] && at[q].x == x; ++q) {
      lo = std::min(lo, at[q].y);
      hi = std::max(hi, at[q].y);
    }
    if (broken)
      MoveTo(p, pen, at[r]);
    else
      LineTo(p, pen, at[r]);
    broken = false;
    if (q - r >= 2) {
      const LONG last = at[q - 1].y;
      const bool highFirst = last == lo || (last != hi && first == hi);
      ChainTo(p, pen, POINTL{x, highFirst ? hi : lo});
      ChainTo(p, pen, POINTL{x, highFirst ? lo : hi});
      ChainTo(p, pen, at[q - 1]);
    }
    r = q;
  }
}

// Series s per device column, the rows of each found by binary search.
void SeriesPerColumn(const Pass& p, int s, const Columns* cols) {
  DeviceColumns out{p, Pen{}};
  const double* column = p.d->column[s];
  for (std::size_t k = 0; k + 1 < cols->starts.size(); ++k) {
    const std::size_t from = cols->starts[k], to = cols->starts[k + 1];
    if (k + kColumnsAhead < cols->starts.size()) {
      // The rows read around a later column's first row, which the blocks
      // of the index do not cover.
      const std::size_t at = cols->starts[k + kColumnsAhead];
      PrefetchRows(column, at == 0 ? 0 : (at - 1) / kPlotFanout * kPlotFanout,
                   std::min(p.rows, (at / kPlotFanout + 1) * kPlotFanout));
    }
    const PlotStats st =
        to - from <= kRowsRead ? PlotStatsEmpty() : PlotColumnStats(*p.d, s, from + 1, to - 1);
    int yFirst = 0, yLast = 0, yLo = 0, yHi = 0;
    if (to - from <= kRowsRead || ReadRows(p, st) || !SeriesY(p, ValueAt(p, s, from), &yFirst) ||
        !SeriesY(p, ValueAt(p, s, to - 1), &yLast)) {
      for (std::size_t r = from; r < to; ++r) FeedRow(p, out, s, r);
      continue;
    }
    out.Point(MapX(p, RowX(p, from)), yFirst);
    const Range e = DrawnExtent(p, st, -kInf, kInf);
    SeriesY(p, e.min, &yLo);
    SeriesY(p, e.max, &yHi);
    out.Extend(yLo, yHi, yLast, to - from - 1);
  }
  out.Flush();
}

// ---------------------------------------------------------------------------
// Series in a zoomed view
// ---------------------------------------------------------------------------
struct DataPoint {
  double x, y;
};

// v held to [lo, hi], and to the edge when rounding left it outside both.
double HoldTo(double v, double lo, double hi, double edgeLo, double edgeHi) {
  lo = std::max(lo, edgeLo);
  hi = std::min(hi, edgeHi);
  return lo <= hi ? std::clamp(v, lo, hi) : std::clamp(v, edgeLo, edgeHi);
}

// The part of the segment a-b inside the view: false when none is; t0 and
// t1 its parameters. Where an end is cut, the coordinate of the edge it is
// cut at is the edge's value exactly, and the other lies between a and b.
// Taken from halves, so that no difference overflows.
bool ClipSegment(const Pass& p, DataPoint a, DataPoint b, DataPoint* ca, DataPoint* cb, double* t0,
                 double* t1) {
  const double dx = b.x * 0.5 - a.x * 0.5, dy = b.y * 0.5 - a.y * 0.5;
  double lo = 0.0, hi = 1.0;
  int loEdge = -1, hiEdge = -1;  // 0 left, 1 right, 2 bottom, 3 top
  const auto edge = [&](double d, double q, int which) {
    // Inside where q + t d >= 0 (q and d as halves).
    if (d == 0.0) return q >= 0.0;
    const double t = -q / d;
    if (d > 0.0) {
      if (t > hi) return false;
      if (t > lo) lo = t, loEdge = which;
    } else {
      if (t < lo) return false;
      if (t < hi) hi = t, hiEdge = which;
    }
    return true;
  };
  if (!edge(dx, a.x * 0.5 - p.x.min * 0.5, 0) || !edge(-dx, p.x.max * 0.5 - a.x * 0.5, 1) ||
      !edge(dy, a.y * 0.5 - p.y.min * 0.5, 2) || !edge(-dy, p.y.max * 0.5 - a.y * 0.5, 3))
    return false;
  const auto at = [&](double t, int which) {
    if (which < 0) return t == 0.0 ? a : b;
    DataPoint c{(a.x * 0.5 + t * dx) * 2.0, (a.y * 0.5 + t * dy) * 2.0};
    c.x = HoldTo(c.x, std::min(a.x, b.x), std::max(a.x, b.x), p.x.min, p.x.max);
    c.y = HoldTo(c.y, std::min(a.y, b.y), std::max(a.y, b.y), p.y.min, p.y.max);
    if (which == 0) c.x = p.x.min;
    if (which == 1) c.x = p.x.max;
    if (which == 2) c.y = p.y.min;
    if (which == 3) c.y = p.y.max;
    return c;
  };
  *t0 = lo;
  *t1 = hi;
  *ca = at(lo, loEdge);
  *cb = at(hi, hiEdge);
  return true;
}

POINTL DevicePoint(const Pass& p, DataPoint d) { return POINTL{MapX(p, d.x), MapY(p, d.y)}; }

// A value as a zoomed view draws it: an infinity on its edge.
double ZoomedY(const Pass& p, double v) { return std::isinf(v) ? (v > 0.0 ? p.y.max : p.y.min) : v; }

// The series of a zoomed view: every segment cut at the view's edges, and
// rows in the view that share a device column kept as their first, lowest,
// highest and last point (with `perColumn`).
struct ZoomedColumns {
  const Pass& p;
  bool perColumn;
  Pen pen;
  bool have = false;       // a point before to draw from
  bool penAtPrev = false;  // the pen stands at that point's device point
  DataPoint prev{0.0, 0.0};
  bool active = false;
  int x = 0;
  std::size_t count = 0;
  DataPoint first{0.0, 0.0}, last{0.0, 0.0};
  double lo = 0.0, hi = 0.0;

  bool Inside(DataPoint d) const {
    return d.x >= p.x.min && d.x <= p.x.max && d.y >= p.y.min && d.y <= p.y.max;
  }

  // Draws what of a-b lies in the view; `aAtPen`: the pen stands at a's
  // device point. True when it then stands at b's.
  bool Segment(DataPoint a, DataPoint b, bool aAtPen) {
    if (Inside(a) && Inside(b)) {
      if (!aAtPen) {
        const POINTL from = DevicePoint(p, a);
        if (!pen.down || !Same(pen.at, from)) MoveTo(p, pen, from);
      }
      ChainTo(p, pen, DevicePoint(p, b));
      return true;
    }
    DataPoint ca, cb;
    double t0, t1;
    if (!ClipSegment(p, a, b, &ca, &cb, &t0, &t1)) {
      pen.down = false;
      return false;
    }
    const POINTL from = DevicePoint(p, ca);
    if (t0 > 0.0 || !pen.down || !Same(pen.at, from)) MoveTo(p, pen, from);
    ChainTo(p, pen, DevicePoint(p, cb));
    return t1 == 1.0;
  }

  void Point(DataPoint d) {
    const bool inView = d.x >= p.x.min && d.x <= p.x.max;
    const int dx = perColumn && inView ? MapX(p, d.x) : 0;
    if (perColumn && active && inView && dx == x) {
      last = d;
      lo = std::min(lo, d.y);
      hi = std::max(hi, d.y);
      ++count;
      return;
    }
    Flush();
    if (have) {
      penAtPrev = Segment(prev, d, penAtPrev);
    } else if (inView) {
      MoveTo(p, pen, DevicePoint(p, d));
      penAtPrev = true;
    } else {
      penAtPrev = false;
    }
    prev = d;
    have = true;
    if (perColumn && inView) {
      active = true;
      x = dx;
      count = 1;
      first = last = d;
      lo = hi = d.y;
    }
  }
  void Extend(double dlo, double dhi, DataPoint dlast, std::size_t n) {
    lo = std::min({lo, dlo, dlast.y});
    hi = std::max({hi, dhi, dlast.y});
    last = dlast;
    count += n;
  }
  void Break() {
    Flush();
    have = false;
    penAtPrev = false;
    pen.down = false;
  }
  // The column's rows as a vertical line from its lowest to its highest
  // value at its first row's x, then on to its last row.
  void Flush() {
    if (!active) return;
    active = false;
    if (count < 2) return;
    const DataPoint a{first.x, lo}, b{first.x, hi};
    const bool highFirst = last.y == lo || (last.y != hi && first.y == hi);
    bool atPen = Segment(first, highFirst ? b : a, penAtPrev);
    atPen = Segment(highFirst ? b : a, highFirst ? a : b, atPen);
    penAtPrev = Segment(highFirst ? a : b, last, atPen);
    prev = last;
  }
};

// Feeds row r of series s to a zoomed view.
void FeedZoomedRow(const Pass& p, ZoomedColumns& out, int s, std::size_t r) {
  const double xv = RowX(p, r), yv = ValueAt(p, s, r);
  if (std::isnan(xv) || std::isnan(yv)) {
    out.Break();
    return;
  }
  out.Point(DataPoint{xv, ZoomedY(p, yv)});
}

void ZoomedSeries(const Pass& p, int s, const Columns* cols) {
  ZoomedColumns out{p, p.path == PlotPath::PerColumn && (cols != nullptr || p.dense), Pen{}};
  if (cols == nullptr) {
    for (std::size_t r = 0; r < p.rows; ++r) FeedZoomedRow(p, out, s, r);
    out.Flush();
    return;
  }
  // The row before the view and the one after it give the segments that
  // cross its edges; the rows beyond them draw nothing.
  if (cols->first > 0) FeedZoomedRow(p, out, s, cols->first - 1);
  for (std::size_t k = 0; k + 1 < cols->starts.size(); ++k) {
    const std::size_t from = cols->starts[k], to = cols->starts[k + 1];
    const PlotStats st =
        to - from <= kRowsRead ? PlotStatsEmpty() : PlotColumnStats(*p.d, s, from + 1, to - 1);
    const double yFirst = ValueAt(p, s, from), yLast = ValueAt(p, s, to - 1);
    if (to - from <= kRowsRead || ReadRows(p, st) || std::isnan(yFirst) || std::isnan(yLast)) {
      for (std::size_t r = from; r < to; ++r) FeedZoomedRow(p, out, s, r);
      continue;
    }
    FeedZoomedRow(p, out, s, from);
    const Range e = DrawnExtent(p, st, p.y.min, p.y.max);
    out.Extend(e.min, e.max, DataPoint{RowX(p, to - 1), ZoomedY(p, yLast)}, to - from - 1);
  }
  if (cols->end < p.rows) FeedZoomedRow(p, out, s, cols->end);
  out.Flush();
}

// ---------------------------------------------------------------------------
// Series
// ---------------------------------------------------------------------------
void Series(Pass& p, int s, const Columns* cols) {
  if (s == 1 || p.s.scaleEachCol) {
    p.y = p.s.scaleEachCol ? SeriesRange(p, s) : p.yAxes;
    p.ay = PlotAxisOf(p.y, SpanY(p), p.y0);
  }
  GpiSetColor(p.hps, p.s.colors[s]);
  if (p.zoomed)
    ZoomedSeries(p, s, cols);
  else if (cols != nullptr)
    SeriesPerColumn(p, s, cols);
  else
    SeriesOfRows(p, s, p.path == PlotPath::PerColumn && p.dense);
}

}  // namespace

void TakeCharMetrics(HPS hps) {
  FONTMETRICS metrics{};
  GpiQueryFontMetrics(hps, sizeof metrics, &metrics);
  std::lock_guard<std::mutex> guard(SharedDataLock);
  CharHeight = metrics.lMaxAscender;
  CharWidth = metrics.lMaxCharInc;
}

void DrawPlotSource(HPS hps, const PlotSettings& settings, const PlotSource& data, PlotPath path) {
  Pass p{};
  p.hps = hps;
  p.s = settings;
  p.d = &data;
  p.path = path;
  p.rows = data.rows;
  p.series = std::clamp(data.series, 0, kMaxSeries);
  p.binStep = std::isfinite(settings.binStep) && settings.binStep > 0.0 ? settings.binStep : 1.0;
  // A move or line for each row of each series, or four for each device
  // column, and a few hundred more for the grid, the ticks and the labels.
  const std::size_t perSeries = path == PlotPath::EverySegment
                                    ? p.rows
                                    : std::min(p.rows, 4 * static_cast<std::size_t>(std::max(p.s.cx, 0)) + 8);
  PsReserve(hps, static_cast<std::size_t>(p.series) * perSeries + 512);

  // 1. Clear.
  RECTL rect{0, 0, p.s.cx, p.s.cy};
  if (App.ClientWindow != nullptr) WinQueryWindowRect(App.ClientWindow, &rect);
  WinFillRect(hps, &rect, p.s.background);

  // 2. Under Y Log, the level of values that are not positive.
  p.logFloor = p.s.yLog ? PlotLogFloor(PlotWholeColumn(data, 1)) : 0.0;

  // 3-6. Ranges of series 1 and layout.
  Layout(p);

  // 7-11. Ticks and labels in the grid colour.
  GpiSetColor(hps, p.s.colors[0]);
  XTicks(p);
  YTicks(p);

  // 12-13. Axes and, in spectrum mode, the filter band.
  Axes(p);
  if (p.s.transformed) FilterBand(p);

  // 14. Series, later ones over earlier ones; the rows of each device
  // column found once for all of them.
  Columns cols;
  const bool bySearch = path == PlotPath::PerColumn && BySearch(p);
  if (bySearch) cols = FindColumns(p);
  if (!bySearch && !p.zoomed) MapRowColumns(p);
  // Read row by row, drawing per column pays where a column holds more
  // than four rows on average (in a zoomed view, of those it shows).
  double shown = static_cast<double>(p.rows);
  if (p.zoomed) shown *= std::min(1.0, PlotHalfWidth(p.x) / PlotHalfWidth(p.fullX));
  p.dense = shown > 4.0 * SpanX(p);
  for (int s = 1; s <= p.series && !ClosingDown.load(std::memory_order_relaxed); ++s)
    Series(p, s, bySearch ? &cols : nullptr);

  // 15. The legend, over the series.
  DrawLegend(hps, p.s.legend, MapX(p, p.x.max), TopEdge(p), p.s.charWidth, p.s.ascender);
}

void DrawPlot(HPS hps, PlotPath path) {
  // The working state is static: a second pass, such as an exported
  // picture's on the main thread, waits for the one in progress.
  static std::mutex passLock;
  std::lock_guard<std::mutex> pass(passLock);
  PlotSource data{};
  PlotSettings settings = TakeSnapshot(data);
  settings.legend = TakeLegend();
  // The values drawn: the version's, or under Spectrum Magnitude the
  // magnitudes; long ones get the index of those values, built once.
  const std::uint64_t lineage = settings.magnitude ? TakeMagnitudes(data) : PlotVersion->Lineage();
  if (data.rows >= kPlotIndexFrom)
    data.index = (PlotVersionIndex = PlotIndexOf(lineage, data)).get();
  else
    PlotIndexRelease();
  DrawPlotSource(hps, settings, data, path);
  ReleaseSnapshot();
}
