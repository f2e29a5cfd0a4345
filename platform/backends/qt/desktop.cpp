// What a desktop program shares with the rest of the desktop: the
// clipboard, files dropped from a file manager, and the kernel descriptors
// (file watches, timers) that the GUI thread's event loop waits on.
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QSocketNotifier>
#include <QUrl>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/backends/qt/qt_backend.h"
#include "platform/core/backend.h"
#include "platform/core/drop.h"
#include "platform/core/presentation_space.h"

namespace qtbackend {

// Anything with addresses or text may be dropped: what is not a local file
// is refused by the program, with a message, rather than by the cursor.
void DragEnter(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls() || e->mimeData()->hasText()) e->acceptProposedAction();
}

// Addresses go to the layer as dropped, the list's own lines where there is
// one: the layer decides which name a local file, by the file URI rules.
void Drop(HWND window, QDropEvent* e) {
  std::vector<DroppedItem> items;
  const QMimeData* data = e->mimeData();
  const QByteArray list = data->data(QStringLiteral("text/uri-list"));
  for (const QByteArray& line : list.split('\n')) {
    const QByteArray uri = line.endsWith('\r') ? line.chopped(1) : line;
    if (!uri.isEmpty() && !uri.startsWith('#')) items.push_back({false, uri.toStdString()});
  }
  if (items.empty())
    for (const QUrl& url : data->urls())
      items.push_back({false, url.toString(QUrl::FullyEncoded).toStdString()});
  if (items.empty() && data->hasText()) items.push_back({false, data->text().toStdString()});
  e->acceptProposedAction();
  TsDropped(window, items);
}

}  // namespace qtbackend

using qtbackend::Toolkit;

namespace backend {

bool SetClipboardImage(const PsImage& image) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  const QImage view(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                    image.width * 4, QImage::Format_ARGB32);
  clipboard->setImage(view.copy());
  return true;
}

bool ClipboardImage(PsImage& image) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  const QImage shown = clipboard->image().convertToFormat(QImage::Format_ARGB32);
  if (shown.isNull()) return false;
  image.width = shown.width();
  image.height = shown.height();
  image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    std::memcpy(&image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width)],
                shown.constScanLine(y), static_cast<std::size_t>(image.width) * 4);
  return true;
}

void AcceptDrops(HWND window, bool accept) {
  if (QWidget* w = qtbackend::WidgetOf(window)) w->setAcceptDrops(accept);
}

bool WatchDescriptor(int fd, std::function<void()> ready) {
  UnwatchDescriptor(fd);
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [ready = std::move(ready)] { ready(); });
  Toolkit.notifiers[fd] = notifier;
  return true;
}

void UnwatchDescriptor(int fd) {
  const auto at = Toolkit.notifiers.find(fd);
  if (at == Toolkit.notifiers.end()) return;
  // Never called from the notifier's own signal: the callbacks only post.
  delete at->second;
  Toolkit.notifiers.erase(at);
}

}  // namespace backend
