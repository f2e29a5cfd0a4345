// The frame window: title, menu bar from the menu table ("~" becoming the
// mnemonic), the accelerators, Alt+F6 between the frame and its dialogs,
// the icon; and the windows' toolkit objects as the core creates, shows,
// retitles and destroys them.
#include <QCloseEvent>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>

#include <algorithm>
#include <string>

#include "platform/backend.h"
#include "platform/message_queue.h"
#include "platform/qt_backend.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "platform/window_rec.h"

namespace qtbackend {
namespace {

class FrameWidget : public QMainWindow {
 public:
  explicit FrameWidget(HWND frame) : frame_(frame) {}

 protected:
  // The close button asks the client, as the system menu's Close would.
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    WinPostMsg(frame_, WM_SYSCOMMAND, MPFROMLONG(SC_CLOSE), nullptr);
  }

 private:
  HWND frame_;
};

void PostCommand(HWND client, USHORT id, USHORT source) {
  WinPostMsg(client, WM_COMMAND, MPFROMLONG(id), MPFROM2SHORT(source, FALSE));
}

// An item that starts checked is a check item; its id finds it for
// WinCheckMenuItem.
void KeepMenuItem(HWND frame, const MenuItemTemplate& item, QAction* action) {
  Toolkit.menuItems[frame][item.id] = action;
  if ((item.attribute & MIA_CHECKED) == 0) return;
  action->setCheckable(true);
  action->setChecked(true);
}

void BuildMenu(QMainWindow* frame, HWND client, const MenuTemplate* menu) {
  if (menu == nullptr) return;
  QMenuBar* bar = frame->menuBar();
  QMenu* current = nullptr;
  for (std::size_t i = 0; i < menu->count; ++i) {
    const MenuItemTemplate& item = menu->items[i];
    const USHORT id = item.id;
    if (item.depth == 0) {
      current = nullptr;
      if ((item.style & MIS_SUBMENU) != 0) {
        current = bar->addMenu(MnemonicText(item.text));
      } else {
        QAction* action = bar->addAction(MnemonicText(item.text));
        QObject::connect(action, &QAction::triggered, bar, [client, id] { PostCommand(client, id, CMDSRC_MENU); });
      }
      continue;
    }
    if (current == nullptr) continue;
    if ((item.style & MIS_SEPARATOR) != 0) {
      current->addSeparator();
      continue;
    }
    QAction* action = current->addAction(MnemonicText(item.text));
    KeepMenuItem(WindowOfWidget(frame), item, action);
    QObject::connect(action, &QAction::triggered, current, [client, id] { PostCommand(client, id, CMDSRC_MENU); });
  }
}

Qt::Key VirtualKeyToQt(USHORT key) {
  if (key == VK_F3) return Qt::Key_F3;
  return Qt::Key_unknown;
}

void BuildAccelerators(QWidget* frame, HWND client, const AccelTable* table) {
  if (table == nullptr) return;
  for (std::size_t i = 0; i < table->count; ++i) {
    const AccelEntry& entry = table->entries[i];
    if ((entry.flags & AF_VIRTUALKEY) == 0) continue;
    const Qt::Key key = VirtualKeyToQt(entry.key);
    if (key == Qt::Key_unknown) continue;
    // The frame's accelerators also work while one of its owned windows (the
    // Tools dialog) is active; a modal box or file dialog still blocks them.
    auto* shortcut = new QShortcut(QKeySequence(key), frame, nullptr, nullptr, Qt::ApplicationShortcut);
    const USHORT command = entry.command;
    QObject::connect(shortcut, &QShortcut::activated, frame,
                     [client, command] { PostCommand(client, command, CMDSRC_ACCELERATOR); });
  }
}

// Alt+F6 moves the activation between a frame and the windows it owns, in
// the order they were created, so that a keyboard user can reach a modeless
// dialog and come back without the window manager's switcher.
void BuildWindowSwitch(QWidget* frame) {
  auto* shortcut =
      new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F6), frame, nullptr, nullptr, Qt::ApplicationShortcut);
  QObject::connect(shortcut, &QShortcut::activated, frame, [frame] {
    std::vector<QWidget*> ring{frame};
    for (QObject* child : frame->children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      if (widget != nullptr && widget->isWindow() && widget->isVisible() && !widget->isMinimized() &&
          (widget->windowType() == Qt::Dialog || widget->windowType() == Qt::Window))
        ring.push_back(widget);
    }
    if (ring.size() < 2) return;
    const auto at = std::find(ring.begin(), ring.end(), QApplication::activeWindow());
    QWidget* next = at == ring.end() || at + 1 == ring.end() ? ring.front() : *(at + 1);
    next->raise();
    next->activateWindow();
  });
}

QIcon BuildIcon(const IconTemplate* icon) {
  if (icon == nullptr) return {};
  QImage image(icon->width, icon->height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const std::string palette = icon->palette;
  for (int y = 0; y < icon->height; ++y) {
    const char* row = icon->rows[y];
    for (int x = 0; x < icon->width && row[x] != '\0'; ++x) {
      const auto at = palette.find(row[x]);
      if (at == std::string::npos) continue;
      image.setPixel(x, y, 0xFF000000u | icon->colors[at]);
    }
  }
  return QIcon(QPixmap::fromImage(image));
}

}  // namespace
}  // namespace qtbackend

using qtbackend::Toolkit;

namespace backend {

void CreateFrame(HWND frame, HWND client, const FrameParts& parts) {
  auto* fw = new qtbackend::FrameWidget(frame);
  Toolkit.widgets[frame] = fw;
  fw->setWindowTitle(qtbackend::FromProgramText(WindowRecOf(frame)->text.c_str()));
  QWidget* clientWidget = qtbackend::MakeClientWidget(client);
  Toolkit.widgets[client] = clientWidget;
  fw->setCentralWidget(clientWidget);
  qtbackend::BuildMenu(fw, client, parts.menu);
  if (parts.statusBar != nullptr) {
    // The bar's text sits in a label of its own, which menu hovering (the
    // status tips) leaves alone.
    auto* bar = new QStatusBar;
    bar->setSizeGripEnabled(false);
    bar->addWidget(new QLabel, 1);
    fw->setStatusBar(bar);
    Toolkit.widgets[parts.statusBar] = bar;
  }
  qtbackend::BuildAccelerators(fw, client, parts.accel);
  qtbackend::BuildWindowSwitch(fw);
  if (parts.icon != nullptr) {
    const QIcon icon = qtbackend::BuildIcon(parts.icon);
    fw->setWindowIcon(icon);
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(icon);
  }
  if (parts.shellPosition) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QSize size(800, 600);
    if (screen != nullptr) size = size.boundedTo(screen->availableSize() * 9 / 10);
    fw->resize(size);
  }
  const double ratio = PixelRatio();
  const int side = static_cast<int>(qtbackend::MaxDeviceSide() / ratio);
  fw->setMaximumSize(side, side);
}

void ShowWindow(HWND hwnd, bool visible) {
  QWidget* w = qtbackend::WidgetOf(hwnd);
  if (auto* frame = dynamic_cast<QMainWindow*>(w)) {
    // A frame created unseen is still laid out, so its client has a size.
    if (visible) frame->show();
    else frame->ensurePolished();
    qtbackend::SendFirstSize(frame->centralWidget());
  } else if (w != nullptr) {
    w->setVisible(visible);
  }
}

void DestroyWindow(HWND hwnd, bool topLevel) {
  QWidget* widget = qtbackend::WidgetOf(hwnd);
  Toolkit.widgets.erase(hwnd);
  Toolkit.menuItems.erase(hwnd);
  // Children's widgets go with their top-level widget.
  if (widget == nullptr || !topLevel || Toolkit.lost) return;
  widget->hide();
  delete widget;
}

void TextChanged(HWND hwnd) {
  QWidget* w = qtbackend::WidgetOf(hwnd);
  if (w == nullptr) return;
  const std::string& text = WindowRecOf(hwnd)->text;
  if (auto* bar = qobject_cast<QStatusBar*>(w)) {
    if (auto* label = bar->findChild<QLabel*>()) label->setText(qtbackend::FromProgramText(text.c_str()));
  } else if (w->isWindow()) w->setWindowTitle(qtbackend::FromProgramText(text.c_str()));
  else w->setProperty("text", qtbackend::MnemonicText(text.c_str()));
}

void Invalidate(HWND hwnd) { qtbackend::InvalidateClient(qtbackend::WidgetOf(hwnd)); }

void CheckMenuItem(HWND frame, USHORT id, bool checked) {
  const auto items = Toolkit.menuItems.find(frame);
  if (items == Toolkit.menuItems.end()) return;
  const auto at = items->second.find(id);
  if (at == items->second.end()) return;
  at->second->setCheckable(true);
  at->second->setChecked(checked);
}

void TrackRect(HWND client, const RECTL* rect) {
  qtbackend::TrackClientRect(qtbackend::WidgetOf(client), rect);
}

}  // namespace backend
