// The view commands of the client window. Every change of the view is made
// under SharedDataLock and asked for with UM_VIEW, numbered by ViewSerial,
// so that the render thread can skip views already superseded while a fast
// wheel spin goes on. The status bar shows what lies under the pointer and
// is updated here, without a pass of the renderer, whenever the view, the
// data or an option of the picture changed. Fit Automatically gives every
// change of the data the view Fit to Data gives; it and the status bar's
// state are kept in the settings file.
//
// Sections: status bar | asking for a view | settings | mouse | menu and keys
#include "app/view_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "app/settings.h"
#include "data/messages.h"
#include "data/series_names.h"
#include "data/shared.h"
#include "platform/core/menu.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "render/time_ticks.h"
#include "render/view.h"
#include "resources/resources.h"

namespace {

constexpr double kZoomStep = 1.25;  // per wheel notch and per "+" or "-"
constexpr double kPanStep = 0.1;    // share of the view an arrow key moves it
constexpr int kDragSlop = 3;        // pixels a press moves before it is a drag
constexpr int kWheelNotch = 120;    // WM_MOUSEWHEEL units of one notch

// Where the pointer is and what its buttons are doing (main thread).
struct PointerState {
  bool known = false;
  POINTL at{0, 0};
  bool left = false, boxing = false;  // left button down; a box is being drawn
  bool right = false, panning = false;
  POINTL from{0, 0};        // where the button went down
  PlotGeometry panStart{};  // the picture when the pan began
};
PointerState Pointer;
Settings Current;  // the View menu's check items, as the settings file keeps them
bool StatusShown = true;
std::string StatusText;

POINTL PointOf(MPARAM mp1) { return POINTL{SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)}; }

bool Moved(POINTL a, POINTL b) { return std::abs(a.x - b.x) > kDragSlop || std::abs(a.y - b.y) > kDragSlop; }

// ---------------------------------------------------------------------------
// Status bar
// ---------------------------------------------------------------------------

// A value to as many significant digits as tell one pixel (`pixel` data
// units) from the next, at least 4.
std::string Number(double v, double pixel) {
  int digits = 4;
  if (std::isfinite(v) && pixel > 0.0 && std::isfinite(pixel) && v != 0.0)
    digits = static_cast<int>(std::ceil(std::log10(std::fabs(v) / pixel))) + 1;
  digits = std::clamp(digits, 4, 15);
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, v);
  return text;
}

// A y value as the user reads it: the data value, not its logarithm.
double Shown(double v) { return YLog ? std::exp(v) : v; }

// An x value: a date and time when x holds times, else a number.
std::string XText(double x, double pixel) {
  if (XHoldsTimes != 0) {
    const std::string time = TimeReadout(x);
    if (!time.empty()) return time;
  }
  return Number(x, pixel);
}

// "y2", or the series' name from an imported header.
std::string SeriesLabel(int s) {
  return SeriesNames[s - 1][0] != '\0' ? std::string(SeriesNames[s - 1]) : "y" + std::to_string(s);
}

std::string PointerText(const PlotGeometry& g) {
  const PlotFrame& f = g.frame;
  const double x = PlotDataX(f, Pointer.at.x);
  const double xPixel = 1.0 / f.sx;
  const int series = std::clamp(SeriesCount, 0, kMaxSeries);
  std::string text;
  if (Transformed) {
    // Under Frequency Axis x is the bin's frequency, shown before its number.
    const double step = PlotBinStep(FrequencyAxis, SpectrumBinWidth);
    const double at = x / step;
    const long bin = std::isfinite(at) ? std::lround(std::clamp(at, -1e9, 1e9)) : -1;
    if (FrequencyAxis != 0 && std::isfinite(SpectrumBinWidth) && SpectrumBinWidth > 0.0)
      text = "f " + Number(x, xPixel) + "  ";
    text += "bin " + std::to_string(bin);
    if (bin >= 0 && bin < RowCount && static_cast<std::size_t>(bin) < DataTable.Rows()) {
      text += series > 1 ? "  values" : "  value";
      for (int s = 1; s <= series; ++s) {
        const double* column = DataTable.Column(s);
        const double* imag = SpectrumImag.Column(s);
        const double re = column != nullptr ? column[bin] : MissingValue();
        const double im =
            imag != nullptr && static_cast<std::size_t>(bin) < SpectrumImag.Rows() ? imag[bin] : 0.0;
        text += " " + Number(SpectrumMagnitude != 0 ? std::hypot(re, im) : re, 0.0);
      }
    }
    return text;
  }
  text = "x " + XText(x, xPixel);
  if (g.yZoomable) {
    const double y = PlotDataY(f, Pointer.at.y);
    return text + "  y " + Number(Shown(y), YLog ? std::fabs(Shown(y)) / f.sy : 1.0 / f.sy);
  }
  for (int s = 1; s <= series; ++s) {
    const double y = PlotSeriesValueAt(g, s, Pointer.at.y);
    const PlotRange r = PlotSeriesRangeNow(g, s);
    const double pixel = (r.max - r.min) / PlotSpanY(ClientHeight, CharHeight);
    text += "  " + SeriesLabel(s) + " " + Number(Shown(y), YLog ? std::fabs(Shown(y)) * pixel : pixel);
  }
  return text;
}

std::string ViewText(const PlotGeometry& g) {
  const PlotFrame& f = g.frame;
  std::string text = "view x " + XText(f.x.min, 1.0 / f.sx) + " to " + XText(f.x.max, 1.0 / f.sx);
  if (g.yZoomable) {
    const double pixel = 1.0 / f.sy;
    text += ", y " + Number(Shown(f.y.min), YLog ? Shown(f.y.min) * pixel : pixel) + " to " +
            Number(Shown(f.y.max), YLog ? Shown(f.y.max) * pixel : pixel);
  }
  return text;
}

void UpdateStatus() {
  HWND bar = WinWindowFromID(App.FrameWindow, FID_STATUSBAR);
  if (bar == nullptr || !StatusShown) return;
  // With the pointer away and the full view the bar is empty, and the
  // geometry is not needed: for a long file just loaded, whose index the
  // render thread has yet to build, it would read every row.
  std::string text;
  if (Pointer.known || View.zoomed != 0) {
    const PlotGeometry g = PlotCurrentGeometry();
    if (Pointer.known) text = PointerText(g);
    if (g.zoomed) text += (text.empty() ? "" : "     ") + ViewText(g);
  }
  if (text == StatusText) return;
  StatusText = text;
  WinSetWindowText(bar, text.c_str());
}

void ShowStatusBar(bool shown) {
  StatusShown = shown;
  WinCheckMenuItem(App.FrameWindow, IDM_STATUSBAR, StatusShown ? TRUE : FALSE);
  if (HWND bar = WinWindowFromID(App.FrameWindow, FID_STATUSBAR))
    WinShowWindow(bar, StatusShown ? TRUE : FALSE);
  StatusText.clear();
  UpdateStatus();
}

// View > Legend: the series' names drawn in the plot, by a new pass.
void ToggleLegend() {
  bool shown = false;
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    ShowLegend = ShowLegend != 0 ? 0 : 1;
    shown = ShowLegend != 0;
  }
  WinCheckMenuItem(App.FrameWindow, IDM_LEGEND, shown ? TRUE : FALSE);
  WinPostQueueMsg(App.RenderQueue.load(), UM_REDRAW, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Asking for a view
// ---------------------------------------------------------------------------
void AskForView(const PlotView& view) {
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    View = view;
  }
  const unsigned serial = ViewSerial.fetch_add(1) + 1;
  WinPostQueueMsg(App.RenderQueue.load(), UM_VIEW, MPFROMLONG(serial), nullptr);
  UpdateStatus();
}

// Zoom about the centre of the view.
void ZoomCentre(double factor) {
  const PlotGeometry g = PlotCurrentGeometry();
  const PlotFrame& f = g.frame;
  AskForView(PlotZoomView(g, factor, (f.x.min + f.x.max) / 2.0, (f.y.min + f.y.max) / 2.0, true, true));
}

void Shift(double fx, double fy) { AskForView(PlotShiftView(PlotCurrentGeometry(), fx, fy)); }

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------
// A failed write keeps the setting for this run: the next start has the
// file's (or the default) state, and no box interrupts a menu command.
void SaveSettings() {
  Current.statusBar = StatusShown;
  SettingsWrite(Current);
}

// The spectrum display options. The view's x range in spectrum mode is in
// the unit shown, so it is carried over to the other unit.
void ToggleMagnitude() {
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    SpectrumMagnitude = SpectrumMagnitude != 0 ? 0 : 1;
  }
  WinCheckMenuItem(App.FrameWindow, IDM_MAGNITUDE, SpectrumMagnitude != 0 ? TRUE : FALSE);
  AskForView(View);
}

void ToggleFrequencyAxis() {
  PlotView view = View;
  const double before = PlotBinStep(FrequencyAxis, SpectrumBinWidth);
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    FrequencyAxis = FrequencyAxis != 0 ? 0 : 1;
  }
  const double factor = PlotBinStep(FrequencyAxis, SpectrumBinWidth) / before;
  if (Transformed != 0 && view.zoomed != 0) {
    view.xMin *= factor;
    view.xMax *= factor;
    if (!PlotViewUsable(view)) view = PlotView{};
  }
  WinCheckMenuItem(App.FrameWindow, IDM_FREQAXIS, FrequencyAxis != 0 ? TRUE : FALSE);
  AskForView(view);
}

void ToggleFitAutomatically() {
  Current.fitAutomatically = !Current.fitAutomatically;
  WinCheckMenuItem(App.FrameWindow, IDM_FITAUTO, Current.fitAutomatically ? TRUE : FALSE);
  SaveSettings();
}

// ---------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------
void Wheel(MPARAM mp1, MPARAM mp2) {
  const auto turn = static_cast<SHORT>(SHORT1FROMMP(mp2));
  const USHORT keys = SHORT2FROMMP(mp2);
  const PlotGeometry g = PlotCurrentGeometry();
  const POINTL at = PointOf(mp1);
  const double factor = std::pow(kZoomStep, static_cast<double>(turn) / kWheelNotch);
  const bool onlyX = (keys & KC_SHIFT) != 0, onlyY = (keys & KC_CTRL) != 0 && !onlyX;
  AskForView(PlotZoomView(g, factor, PlotDataX(g.frame, at.x), PlotDataY(g.frame, at.y), !onlyY, !onlyX));
}

RECTL Box(POINTL a, POINTL b) { return RECTL{a.x, a.y, b.x, b.y}; }

void MouseMove(HWND hwnd, POINTL at) {
  Pointer.known = true;
  Pointer.at = at;
  if (Pointer.left && (Pointer.boxing || Moved(at, Pointer.from))) {
    Pointer.boxing = true;
    const RECTL box = Box(Pointer.from, at);
    WinShowTrackRect(hwnd, &box);
  }
  if (Pointer.right && (Pointer.panning || Moved(at, Pointer.from))) {
    if (!Pointer.panning) Pointer.panStart = PlotCurrentGeometry();
    Pointer.panning = true;
    AskForView(PlotPanView(Pointer.panStart, at.x - Pointer.from.x, at.y - Pointer.from.y));
    return;
  }
  UpdateStatus();
}

}  // namespace

// ---------------------------------------------------------------------------
// Menu and keys
// ---------------------------------------------------------------------------
bool OnViewCommand(HWND, USHORT id) {
  switch (id) {
    case IDM_ZOOMIN:
      ZoomCentre(kZoomStep);
      return true;
    case IDM_ZOOMOUT:
      ZoomCentre(1.0 / kZoomStep);
      return true;
    case IDM_FIT:
      AskForView(PlotFitView(PlotCurrentGeometry()));
      return true;
    case IDM_FULLVIEW:
      AskForView(PlotView{});
      return true;
    case IDM_FITAUTO:
      ToggleFitAutomatically();
      return true;
    case IDM_MAGNITUDE:
      ToggleMagnitude();
      return true;
    case IDM_FREQAXIS:
      ToggleFrequencyAxis();
      return true;
    case IDM_STATUSBAR:
      ShowStatusBar(!StatusShown);
      SaveSettings();
      return true;
    case IDM_LEGEND:
      ToggleLegend();
      return true;
    default:
      return false;
  }
}

void StartView() {
  Pointer = PointerState{};
  Current = SettingsRead();
  WinCheckMenuItem(App.FrameWindow, IDM_MAGNITUDE, SpectrumMagnitude != 0 ? TRUE : FALSE);
  WinCheckMenuItem(App.FrameWindow, IDM_FREQAXIS, FrequencyAxis != 0 ? TRUE : FALSE);
  WinCheckMenuItem(App.FrameWindow, IDM_FITAUTO, Current.fitAutomatically ? TRUE : FALSE);
  ShowStatusBar(Current.statusBar);
}

void OnPlotChanged(bool dataChanged) {
  if (dataChanged && Current.fitAutomatically) {
    const PlotView fit = PlotFitView(PlotCurrentGeometry());
    std::lock_guard<std::mutex> guard(SharedDataLock);
    View = fit;
  }
  UpdateStatus();
}

bool OnViewKey(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  const USHORT flags = SHORT1FROMMP(mp1);
  if ((flags & (KC_CTRL | KC_ALT)) != 0) return false;  // the frame's accelerators
  if ((flags & KC_VIRTUALKEY) != 0) {
    switch (SHORT2FROMMP(mp2)) {
      case VK_HOME:
        return OnViewCommand(hwnd, IDM_FULLVIEW);
      case VK_LEFT:
        Shift(-kPanStep, 0.0);
        return true;
      case VK_RIGHT:
        Shift(kPanStep, 0.0);
        return true;
      case VK_UP:
        Shift(0.0, kPanStep);
        return true;
      case VK_DOWN:
        Shift(0.0, -kPanStep);
        return true;
      default:
        break;
    }
  }
  if ((flags & KC_CHAR) == 0) return false;
  switch (SHORT1FROMMP(mp2)) {
    case '+':
      return OnViewCommand(hwnd, IDM_ZOOMIN);
    case '-':
      return OnViewCommand(hwnd, IDM_ZOOMOUT);
    case 'f':
    case 'F':
      return OnViewCommand(hwnd, IDM_FIT);
    case 'b':
    case 'B':
      return OnViewCommand(hwnd, IDM_STATUSBAR);
    case 'l':
    case 'L':
      return OnViewCommand(hwnd, IDM_LEGEND);
    default:
      return false;
  }
}

bool OnViewMouse(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  const POINTL at = PointOf(mp1);
  switch (msg) {
    case WM_BUTTON1DOWN:
      Pointer.left = true;
      Pointer.boxing = false;
      Pointer.from = at;
      return true;
    case WM_BUTTON2DOWN:
      Pointer.right = true;
      Pointer.panning = false;
      Pointer.from = at;
      return true;
    case WM_MOUSEMOVE:
      MouseMove(hwnd, at);
      return true;
    case WM_BUTTON1UP: {
      const bool boxing = Pointer.left && Pointer.boxing;
      Pointer.left = Pointer.boxing = false;
      if (!boxing) return true;
      WinShowTrackRect(hwnd, nullptr);
      AskForView(PlotBoxView(PlotCurrentGeometry(), Pointer.from, at));
      return true;
    }
    case WM_BUTTON2UP:
      Pointer.right = Pointer.panning = false;
      return true;
    case WM_MOUSEWHEEL:
      Wheel(mp1, mp2);
      return true;
    default:
      return false;
  }
}
