// The client window: a widget whose events become the window procedure's
// messages, and which shows the pictures the render thread presents. Its
// handlers translate the event and call the procedure; the picture itself
// is only blitted here.
#include <sys/eventfd.h>
#include <unistd.h>

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "platform/backends/qt/qt_backend.h"
#include "platform/core/presentation_space.h"
#include "platform/core/window.h"
#include "platform/core/window_rec.h"

namespace qtbackend {
namespace {

// The largest client image, in device pixels per side: beyond it the picture
// is drawn at this size (a pass allocates width x height pixels).
constexpr LONG kMaxDeviceSide = 8192;

// Takes finished images from the render thread without ever waiting for the
// GUI thread: the image is swapped into `ready_` under a short lock and an
// eventfd wakes the GUI thread, which swaps it into `shown_` and repaints.
class ClientSink : public PresentSink {
 public:
  ClientSink() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~ClientSink() override {
    if (fd_ >= 0) close(fd_);
  }
  ClientSink(const ClientSink&) = delete;
  ClientSink& operator=(const ClientSink&) = delete;

  void Present(PsImage& image) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      std::swap(ready_, image);
      fresh_ = true;
    }
    std::uint64_t one = 1;
    if (fd_ >= 0) [[maybe_unused]]
      auto n = write(fd_, &one, sizeof one);
  }

  // GUI thread: takes the newest image if there is one. The image it
  // replaces goes back to the render thread for reuse, unless it is far
  // larger than the new one: then it is freed, outside the lock.
  bool Take() {
    std::uint64_t count = 0;
    if (fd_ >= 0) [[maybe_unused]]
      auto n = read(fd_, &count, sizeof count);
    PsImage spare;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!fresh_) return false;
      std::swap(ready_, shown_);
      fresh_ = false;
      if (PsBufferOversized(ready_.pixels.capacity(), shown_.pixels.size())) std::swap(spare, ready_);
    }
    if (spare.pixels.capacity() > 0) {
      spare = PsImage{};
      PsReturnFreedMemory();
    }
    return true;
  }

  const PsImage& Shown() const { return shown_; }
  int Fd() const { return fd_; }

 private:
  int fd_;
  std::mutex lock_;
  PsImage ready_;
  bool fresh_ = false;
  PsImage shown_;  // GUI thread only
};

// The colour the window procedure erased with, or white.
QColor EraseColor(const PsRecording& erase) {
  QColor fill(Qt::white);
  for (const auto& op : erase.ops)
    if (op.op == PsOp::Fill) fill = QColor::fromRgb(ColorIndexToRgb(op.a));
  return fill;
}

class ClientWidget : public QWidget {
 public:
  explicit ClientWidget(HWND hwnd) : hwnd_(hwnd), rec_(WindowRecOf(hwnd)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);  // moves without a button, for the pointer's coordinates
    setMinimumSize(1, 1);
    if (sink_.Fd() >= 0) {
      notifier_ = new QSocketNotifier(sink_.Fd(), QSocketNotifier::Read, this);
      QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { TakeImage(); });
    }
    rec_->sink = &sink_;
  }
  ~ClientWidget() override { rec_->sink = nullptr; }
  ClientWidget(const ClientWidget&) = delete;
  ClientWidget& operator=(const ClientWidget&) = delete;

  void Invalidate() {
    invalidated_ = true;
    update();
  }

  // Sends WM_SIZE when the device size changed.
  void SendSize() {
    const double ratio = devicePixelRatioF();
    const LONG cx = std::clamp<LONG>(static_cast<LONG>(std::lround(width() * ratio)), 0, kMaxDeviceSide);
    const LONG cy = std::clamp<LONG>(static_cast<LONG>(std::lround(height() * ratio)), 0, kMaxDeviceSide);
    if (sized_ && cx == rec_->cx.load() && cy == rec_->cy.load()) return;
    sized_ = true;
    rec_->cx.store(cx);
    rec_->cy.store(cy);
    Send(hwnd_, WM_SIZE, nullptr, MPFROM2SHORT(static_cast<USHORT>(cx), static_cast<USHORT>(cy)));
  }

  bool Sized() const { return sized_; }

  // The rubber band, in device pixels, drawn over the picture; only the
  // widget repaints, the window procedure hears nothing of it.
  void SetTrackRect(const RECTL* rect) {
    const bool had = track_.has_value();
    if (rect == nullptr) {
      track_.reset();
    } else {
      const double ratio = devicePixelRatioF();
      const double left = std::min(rect->xLeft, rect->xRight) / ratio;
      const double right = std::max(rect->xLeft, rect->xRight) / ratio;
      const double bottom = std::min(rect->yBottom, rect->yTop) / ratio;
      const double top = std::max(rect->yBottom, rect->yTop) / ratio;
      track_ = QRectF(left, height() - top, right - left, top - bottom);
    }
    if (!had && !track_) return;
    overlay_ = true;
    update();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    SendSize();
    if ((rec_->classStyle & CS_SIZEREDRAW) != 0) invalidated_ = true;
    erase_ = true;
  }

  // A repaint the toolkit asked for becomes WM_ERASEBACKGROUND (when the
  // window is new or resized) and WM_PAINT; one that only shows a newly
  // presented picture sends nothing.
  void paintEvent(QPaintEvent*) override {
    const bool onlyNewPicture = (handover_ || overlay_) && !invalidated_ && !erase_ && painted_;
    const bool erase = erase_ || !painted_;
    handover_ = invalidated_ = erase_ = overlay_ = false;
    painted_ = true;
    if (!onlyNewPicture && !rec_->destroying) AskForPicture(erase);
    QPainter painter(this);
    Blit(painter);
    if (track_) {
      // Dashed black over a solid white line: visible on every background.
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(Qt::white, 1));
      painter.drawRect(*track_);
      painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
      painter.drawRect(*track_);
    }
  }

  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) Send(hwnd_, WM_BUTTON1DOWN, PointParam(e), nullptr);
    if (e->button() == Qt::RightButton) Send(hwnd_, WM_BUTTON2DOWN, PointParam(e), nullptr);
  }

  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton)
      Send(hwnd_, WM_BUTTON1DBLCLK, PointParam(e), nullptr);
    else
      mousePressEvent(e);
  }

  // The pointer keeps reporting while a button holds it outside the window.
  void mouseMoveEvent(QMouseEvent* e) override {
    Send(hwnd_, WM_MOUSEMOVE, PointParam(e), MPFROM2SHORT(0, ShiftState(e->modifiers())));
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    const MPARAM shift = MPFROM2SHORT(0, ShiftState(e->modifiers()));
    if (e->button() == Qt::LeftButton) Send(hwnd_, WM_BUTTON1UP, PointParam(e), shift);
    if (e->button() == Qt::RightButton) Send(hwnd_, WM_BUTTON2UP, PointParam(e), shift);
  }

  // Some systems turn a shifted wheel into a horizontal one; either counts.
  void wheelEvent(QWheelEvent* e) override {
    const QPoint turn = e->angleDelta();
    const int delta = std::clamp(turn.y() != 0 ? turn.y() : turn.x(), -32768, 32767);
    if (delta == 0) return;
    const MPARAM where = PointParam(e->position());
    const MPARAM what =
        MPFROM2SHORT(static_cast<USHORT>(static_cast<SHORT>(delta)), ShiftState(e->modifiers()));
    if (LONGFROMMR(Send(hwnd_, WM_MOUSEWHEEL, where, what)) == FALSE) e->ignore();
  }

  // A key the window procedure does not use goes on to the frame.
  void keyPressEvent(QKeyEvent* e) override {
    USHORT flags = ShiftState(e->modifiers());
    USHORT vk = 0;
    switch (e->key()) {
      case Qt::Key_Home:
        vk = VK_HOME;
        break;
      case Qt::Key_Left:
        vk = VK_LEFT;
        break;
      case Qt::Key_Right:
        vk = VK_RIGHT;
        break;
      case Qt::Key_Up:
        vk = VK_UP;
        break;
      case Qt::Key_Down:
        vk = VK_DOWN;
        break;
      case Qt::Key_Escape:
        vk = VK_ESC;
        break;
      default:
        break;
    }
    USHORT ch = 0;
    const QString text = e->text();
    if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7F) ch = text[0].unicode();
    if (vk != 0) flags |= KC_VIRTUALKEY;
    if (ch != 0) flags |= KC_CHAR;
    if (flags & (KC_VIRTUALKEY | KC_CHAR)) {
      if (LONGFROMMR(Send(hwnd_, WM_CHAR, MPFROM2SHORT(flags, 0), MPFROM2SHORT(ch, vk))) != FALSE) return;
    }
    e->ignore();
  }

 private:
  void TakeImage() {
    if (!sink_.Take()) return;
    handover_ = true;
    update();
  }

  void AskForPicture(bool erase) {
    if (erase) {
      const PsGuard ps(WinGetPS(hwnd_));
      RECTL rect{0, 0, rec_->cx.load(), rec_->cy.load()};
      Send(hwnd_, WM_ERASEBACKGROUND, MPFROMP(ps.Get()), MPFROMP(&rect));
      eraseColor_ = EraseColor(PsRecorded(ps.Get()));
    }
    Send(hwnd_, WM_PAINT, nullptr, nullptr);
  }

  // The newest picture with its lower-left corner at the window's; what it
  // does not cover (before the first picture: everything) is erased.
  void Blit(QPainter& painter) {
    const PsImage& image = sink_.Shown();
    if (image.width <= 0 || image.height <= 0) {
      painter.fillRect(rect(), eraseColor_);
      return;
    }
    const double ratio = devicePixelRatioF();
    QImage view(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                image.width * 4, QImage::Format_ARGB32_Premultiplied);
    view.setDevicePixelRatio(ratio);
    const double h = image.height / ratio;
    painter.drawImage(QPointF(0, height() - h), view);
    if (image.width / ratio < width() || h < height()) {
      painter.setClipRegion(QRegion(rect()).subtracted(QRect(0, static_cast<int>(height() - h),
                                                             static_cast<int>(image.width / ratio) + 1,
                                                             static_cast<int>(h) + 1)));
      painter.fillRect(rect(), Qt::white);
    }
  }

  static USHORT ShiftState(Qt::KeyboardModifiers m) {
    USHORT flags = 0;
    if (m & Qt::ShiftModifier) flags |= KC_SHIFT;
    if (m & Qt::ControlModifier) flags |= KC_CTRL;
    if (m & Qt::AltModifier) flags |= KC_ALT;
    return flags;
  }

  MPARAM PointParam(const QMouseEvent* e) const { return PointParam(e->position()); }

  MPARAM PointParam(QPointF p) const {
    const double ratio = devicePixelRatioF();
    const auto x = std::clamp<long>(std::lround(p.x() * ratio), 0, 65535);
    const auto y = std::clamp<long>(std::lround((height() - p.y()) * ratio), 0, 65535);
    return MPFROM2SHORT(static_cast<USHORT>(x), static_cast<USHORT>(y));
  }

  HWND hwnd_;
  WindowRec* rec_;  // outlives the widget: records are freed when the toolkit ends
  ClientSink sink_;
  QSocketNotifier* notifier_ = nullptr;
  QColor eraseColor_{Qt::white};
  bool sized_ = false;
  bool handover_ = false;
  bool invalidated_ = false;
  bool erase_ = true;
  bool painted_ = false;
  bool overlay_ = false;  // a repaint for the rubber band alone
  std::optional<QRectF> track_;
};

}  // namespace

QWidget* MakeClientWidget(HWND client) { return new ClientWidget(client); }

void SendFirstSize(QWidget* client) {
  if (auto* c = dynamic_cast<ClientWidget*>(client); c != nullptr && !c->Sized()) c->SendSize();
}

void InvalidateClient(QWidget* client) {
  if (auto* c = dynamic_cast<ClientWidget*>(client))
    c->Invalidate();
  else if (client != nullptr)
    client->update();
}

int MaxDeviceSide() { return kMaxDeviceSide; }

void TrackClientRect(QWidget* client, const RECTL* rect) {
  if (auto* c = dynamic_cast<ClientWidget*>(client)) c->SetTrackRect(rect);
}

}  // namespace qtbackend
