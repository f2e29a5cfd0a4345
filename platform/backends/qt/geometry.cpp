// Positions, sizes and focus of windows on Qt. The layer's coordinates
// have their origin at the lower-left corner, Qt's at the upper-left.
#include <QApplication>
#include <algorithm>
#include <cmath>

#include "platform/backends/qt/qt_backend.h"
#include "platform/core/backend.h"
#include "platform/core/dialog.h"

using qtbackend::DesktopHeight;
using qtbackend::WidgetOf;

namespace {

// Through screen coordinates in device-independent pixels, y downwards.
QPointF ToScreen(HWND w, POINTL p) {
  QWidget* widget = WidgetOf(w);
  // Desktop points are already in device-independent pixels, so only y is flipped. A handle
  // without a widget is treated the same way.
  if (w == HWND_DESKTOP || widget == nullptr) return QPointF(p.x, DesktopHeight() - p.y);
  const double ratio = widget->devicePixelRatioF();
  // Window points are in device pixels with y counted from the bottom edge. At ratio 2 in a widget
  // 100 high, (40, 60) becomes the local point (20, 70).
  const QPointF local(p.x / ratio, widget->height() - p.y / ratio);
  return QPointF(widget->mapToGlobal(local));
}

// The inverse of ToScreen. Rounding happens only here, so fractions from the division by the ratio
// survive the trip through screen coordinates.
POINTL FromScreen(HWND w, QPointF s) {
  QWidget* widget = WidgetOf(w);
  if (w == HWND_DESKTOP || widget == nullptr)
    return POINTL{static_cast<LONG>(std::lround(s.x())),
                  static_cast<LONG>(std::lround(DesktopHeight() - s.y()))};
  const double ratio = widget->devicePixelRatioF();
  const QPointF local = widget->mapFromGlobal(s);
  return POINTL{static_cast<LONG>(std::lround(local.x() * ratio)),
                static_cast<LONG>(std::lround((widget->height() - local.y()) * ratio))};
}

}  // namespace

namespace backend {

// Converts the points in place, each by way of the screen, so the two windows may have different
// pixel ratios.
BOOL MapWindowPoints(HWND from, HWND to, POINTL* points, LONG count) {
  for (LONG i = 0; i < count; ++i) points[i] = FromScreen(to, ToScreen(from, points[i]));
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) {
  QWidget* w = WidgetOf(hwnd);
  if (w == nullptr) return FALSE;
  // Sizing comes before moving because both moves below use the height to turn a lower edge into
  // Qt's upper one. Width and height are held to at least 1.
  if ((flags & SWP_SIZE) != 0) w->resize(std::max<LONG>(cx, 1), std::max<LONG>(cy, 1));
  if ((flags & SWP_MOVE) != 0) {
    if (w->isWindow()) {
      // Desktop coordinates, origin lower-left, give the frame's lower-left corner.
      const QRect frame = w->frameGeometry();
      // With a desktop 1000 high, y = 100 and a frame 300 high, the top edge lands at 600. The
      // frame height includes the title bar and borders.
      w->move(x, DesktopHeight() - y - frame.height());
    } else {
      w->move(x, w->parentWidget() != nullptr ? w->parentWidget()->height() - y - w->height() : y);
    }
  }
  if ((flags & SWP_SHOW) != 0) w->show();
  return TRUE;
}

BOOL QueryWindowPos(HWND hwnd, SWP* pos) {
  QWidget* w = WidgetOf(hwnd);
  if (w == nullptr) return FALSE;
  const double ratio = w->devicePixelRatioF();
  const QWidget* parent = w->isWindow() ? nullptr : w->parentWidget();
  // A top-level window is measured with its decorations, a child by its place inside its parent.
  const QRect g = w->isWindow() ? w->frameGeometry() : w->geometry();
  const int parentHeight = parent != nullptr ? parent->height() : DesktopHeight();
  // Child results are scaled to device pixels, while top-level ones stay in the desktop's
  // device-independent pixels. A child 30 high at Qt y 20 in a parent 200 high gives y = 150, or
  // 225 at ratio 1.5.
  const double scale = parent != nullptr ? ratio : 1.0;
  pos->x = static_cast<LONG>(std::lround(g.x() * scale));
  pos->y = static_cast<LONG>(std::lround((parentHeight - g.y() - g.height()) * scale));
  pos->cx = static_cast<LONG>(std::lround(g.width() * scale));
  pos->cy = static_cast<LONG>(std::lround(g.height() * scale));
  pos->hwnd = hwnd;
  return TRUE;
}

BOOL SetFocus(HWND hwnd) {
  QWidget* w = WidgetOf(hwnd);
  if (w == nullptr) return FALSE;
  // Qt gives a widget the keyboard focus only while its window is active, so the window is
  // activated first.
  if (w->window() != nullptr && !w->window()->isActiveWindow()) w->window()->activateWindow();
  w->setFocus(Qt::OtherFocusReason);
  return TRUE;
}

HWND QueryFocus() { return qtbackend::WindowOfWidget(QApplication::focusWidget()); }

}  // namespace backend
