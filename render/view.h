// The view mapping: the ranges a picture shows, the layout that maps them to
// device pixels and back, and the views the window's commands ask for.
//
//   ranges   scans, the symmetric and zero rules, widening, tick steps
//   layout   data to device and back, shared by the drawing pass and the
//            window's mouse handling
//   views    the full ranges of the shared data, the ranges a view shows,
//            fitting, zooming and panning
//
// The range and layout helpers are pure. The view functions read the
// shared data and are for the main thread, which alone changes them.
#pragma once

#include "data/numeric.h"
#include "data/shared.h"
#include "render/plot_index.h"

constexpr double kPlotShare = 0.85;  // F: share of width and usable height the plot occupies

struct PlotRange {
  double min;
  double max;
};

// ---------------------------------------------------------------------------
// Ranges
// ---------------------------------------------------------------------------
// The smallest and largest finite value drawn from values with stats
// `st`: the values, or under Y Log their logarithms with values that are
// not positive at `logFloor`; {0, 0} when there is none. As a scan of the
// drawn values in row order finds them.
PlotRange PlotDrawnRange(const PlotStats& st, int yLog, double logFloor);
// The spectrum's rule: the range made symmetric about zero.
PlotRange PlotSymmetric(PlotRange r);
// A width that is zero or not a normal number, or so small that `span`
// device units over it overflow, becomes a unit interval around the value
// (wider where the value is too large for a unit to tell). A width that
// overflows a double between two finite ends is kept: it is laid out from
// halves.
PlotRange PlotWidened(PlotRange r, double span);
// The zero rule (the range takes in 0), then PlotWidened.
PlotRange PlotWithZero(PlotRange r, double span);
// Tick spacing of a range: a nice fifth of its nice ceiling (of twice the
// half width's when the width overflows).
double PlotTickStep(PlotRange r);
// Device units over which the x and the y range are laid out.
double PlotSpanX(int cx);
double PlotSpanY(int cy, int ascender);

// In spectrum mode: the x of one bin, the frequency of a bin under
// Frequency Axis when the FFT could tell it, else 1 (x is the bin number);
// and the value a bin shows under Spectrum Magnitude, |re + i im|.
double PlotBinStep(int frequencyAxis, double binWidth);
void PlotMagnitudeColumn(const double* re, const double* im, double* out, int rows);

// Under Y Log: the level of zero and negative values, log of the smallest
// positive value of series 1 (0 when it has none), from its stats.
double PlotLogFloor(const PlotStats& series1);

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------
// How one axis maps data to device units: origin + RoundToInt(offset), the
// offset (v - min) * scale. When the width of the range overflows a double
// (from -1e308 to 1e308, say) the offset is taken from halves,
// (v / 2 - min / 2) * scale, with scale in device units per half unit.
struct PlotAxis {
  double min;
  double scale;
  bool halves;
  int origin;
};
PlotAxis PlotAxisOf(PlotRange r, double span, int origin);
// Device units from the axis' origin to v, before rounding.
inline double PlotAxisOffset(const PlotAxis& a, double v) {
  return a.halves ? (v * 0.5 - a.min * 0.5) * a.scale : (v - a.min) * a.scale;
}
// The device unit of v: origin + RoundToInt(offset), held to the int range.
// Inline: the drawing pass maps every point it draws through it.
inline int PlotAxisMap(const PlotAxis& a, double v) {
  return ClampToInt(static_cast<long long>(a.origin) + RoundToInt(PlotAxisOffset(a, v)));
}
// The data value at a device unit (no rounding); finite for a finite range.
double PlotAxisValue(const PlotAxis& a, double device);
// Half the width of a range, max / 2 - min / 2: finite for finite ends.
double PlotHalfWidth(PlotRange r);

// How one picture maps its ranges to device pixels: X(v) = x0 +
// RoundToInt((v - x.min) * sx), and likewise for y (mx, my; sx and sy are
// the device units per data unit, also when the width overflows).
struct PlotFrame {
  PlotRange x, y;
  double sx, sy;
  int x0, y0;
  PlotAxis mx, my;
};

PlotFrame PlotLayout(PlotRange x, PlotRange y, int cx, int cy, int ascender);
// The data value at a device column or row (no rounding).
double PlotDataX(const PlotFrame& f, double column);
double PlotDataY(const PlotFrame& f, double row);

// The ranges a view shows: the full ones when it is not zoomed or cannot be
// drawn; its y range only when `yZoomable` and taken under the same Y Log.
// True when the view is zoomed.
bool PlotShownRanges(const PlotView& v, int yLog, bool yZoomable, PlotRange fullX, PlotRange fullY,
                     PlotRange* x, PlotRange* y);

// ---------------------------------------------------------------------------
// Views of the shared data (main thread)
// ---------------------------------------------------------------------------
// The data the views read: the shared tables (main thread only). Their
// ranges come from the source's index where it has one.
PlotSource PlotSharedSource();

// The picture as the window shows it now: the full ranges of the data, the
// ranges the view shows (the full ones when not zoomed) and their layout.
struct PlotGeometry {
  PlotRange fullX, fullY;  // the full view's ranges; y: series 1's scale
  PlotFrame frame;         // the ranges shown and their layout
  bool zoomed;             // the view is not the full one
  bool yZoomable;          // the view's y range is used (not Scale Each Col)
};
PlotGeometry PlotCurrentGeometry();

// The y range series s is drawn on in the current view (1 <= s <= 9).
PlotRange PlotSeriesRangeNow(const PlotGeometry& g, int s);
// The value series s has (a logarithm under Y Log) at device row `row`.
double PlotSeriesValueAt(const PlotGeometry& g, int s, double row);

// The views the commands ask for, from the current geometry. Each keeps
// the y range when y is not zoomable.
// Tight around the data (x, and series 1's y), out to the tick multiples.
PlotView PlotFitView(const PlotGeometry& g);
// The ranges shrunk by `factor` about a data point, which stays where it
// is (factor > 1 zooms in); `zoomX`, `zoomY` choose the axes.
PlotView PlotZoomView(const PlotGeometry& g, double factor, double atX, double atY, bool zoomX, bool zoomY);
// The rectangle between two device points becomes the view.
PlotView PlotBoxView(const PlotGeometry& g, POINTL a, POINTL b);
// The view moved by a device offset: the data follow the pointer.
PlotView PlotPanView(const PlotGeometry& g, double dxDevice, double dyDevice);
// The view moved by fractions of its own size.
PlotView PlotShiftView(const PlotGeometry& g, double fx, double fy);
// Whether a view asked for can be drawn: finite, ordered ranges that are
// neither too narrow for their values nor too wide.
bool PlotViewUsable(const PlotView& v);
