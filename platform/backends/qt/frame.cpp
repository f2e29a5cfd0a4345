// The frame window: title, menu bar from the menu table ("~" becoming the
// mnemonic), the accelerators, Alt+F6 between the frame and its dialogs,
// the icon; and the windows' toolkit objects as the core creates, shows,
// retitles and destroys them.
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backends/qt/qt_backend.h"
#include "platform/core/backend.h"
#include "platform/core/menu.h"
#include "platform/core/message_queue.h"
#include "platform/core/resources.h"
#include "platform/core/window.h"
#include "platform/core/window_rec.h"

namespace qtbackend {
namespace {

void PostCommand(HWND client, USHORT id, USHORT source) {
  WinPostMsg(client, WM_COMMAND, MPFROMLONG(id), MPFROM2SHORT(source, FALSE));
}

class FrameWidget : public QMainWindow {
 public:
  explicit FrameWidget(HWND frame) : frame_(frame) {}

  // The menu bar from the table: an item of depth d + 1 belongs to the
  // submenu of depth d above it.
  void BuildMenu(HWND client, const MenuTemplate* menu, const AccelTable* accel) {
    if (menu == nullptr) return;
    client_ = client;
    std::vector<QMenu*> open;  // open[d]: the submenu items of depth d + 1 go into
    for (std::size_t i = 0; i < menu->count; ++i) {
      const MenuItemTemplate& item = menu->items[i];
      if (item.depth < 0) continue;
      const auto depth = static_cast<std::size_t>(item.depth);
      if (depth > open.size()) continue;  // a submenu's items without their submenu
      open.resize(depth);
      QMenu* parent = depth == 0 ? nullptr : open[depth - 1];
      if ((item.style & MIS_SEPARATOR) != 0) {
        if (parent != nullptr) parent->addSeparator();
        continue;
      }
      if ((item.style & MIS_SUBMENU) != 0) {
        QMenu* sub = parent != nullptr ? parent->addMenu(MnemonicText(item.text))
                                       : menuBar()->addMenu(MnemonicText(item.text));
        submenus_[item.id] = sub;
        open.push_back(sub);
        continue;
      }
      // The text after a tab, the item's key, is shown right-aligned.
      const std::string text = MenuItemShownText(item, accel);
      QAction* action = parent != nullptr ? parent->addAction(MnemonicText(text.c_str()))
                                          : menuBar()->addAction(MnemonicText(text.c_str()));
      Connect(action, item);
    }
  }

  void Check(USHORT id, bool checked) {
    const auto at = actions_.find(id);
    if (at == actions_.end()) return;
    at->second->setCheckable(true);
    at->second->setChecked(checked);
  }

  void SetSubmenu(USHORT submenuId, const MenuItemTemplate* items, std::size_t count) {
    const auto at = submenus_.find(submenuId);
    if (at == submenus_.end()) return;
    QMenu* sub = at->second;
    for (QAction* action : sub->actions())
      for (auto kept = actions_.begin(); kept != actions_.end();)
        kept = kept->second == action ? actions_.erase(kept) : std::next(kept);
    sub->clear();
    for (std::size_t i = 0; i < count; ++i) {
      if ((items[i].style & MIS_SEPARATOR) != 0)
        sub->addSeparator();
      else
        Connect(sub->addAction(MnemonicText(items[i].text)), items[i]);
    }
    sub->menuAction()->setEnabled(count > 0);
  }

 protected:
  // The close button asks the client, as the system menu's Close would.
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    WinPostMsg(frame_, WM_SYSCOMMAND, MPFROMLONG(SC_CLOSE), nullptr);
  }
  void dragEnterEvent(QDragEnterEvent* e) override { DragEnter(e); }
  void dropEvent(QDropEvent* e) override { Drop(frame_, e); }

 private:
  void Connect(QAction* action, const MenuItemTemplate& item) {
    const USHORT id = item.id;
    const HWND client = client_;
    // A check item's mark belongs to the program: a click only sends the
    // command, and the program sets the mark.
    if ((item.style & MIS_CHECKABLE) != 0) {
      action->setCheckable(true);
      action->setChecked((item.attribute & MIA_CHECKED) != 0);
      QObject::connect(action, &QAction::triggered, action, [action, client, id](bool checked) {
        action->setChecked(!checked);
        PostCommand(client, id, CMDSRC_MENU);
      });
    } else {
      QObject::connect(action, &QAction::triggered, action,
                       [client, id] { PostCommand(client, id, CMDSRC_MENU); });
    }
    if ((item.attribute & MIA_DISABLED) != 0) action->setEnabled(false);
    actions_[id] = action;
  }

  HWND frame_;
  HWND client_ = nullptr;
  std::unordered_map<USHORT, QAction*> actions_;
  std::unordered_map<USHORT, QMenu*> submenus_;
};

FrameWidget* FrameOf(HWND frame) { return dynamic_cast<FrameWidget*>(WidgetOf(frame)); }

// The key of an accelerator: a virtual key, or a letter, with Ctrl if the
// entry says so; no key for what the table cannot name.
QKeySequence AccelKey(const AccelEntry& entry) {
  int key = Qt::Key_unknown;
  if ((entry.flags & AF_VIRTUALKEY) != 0) {
    if (entry.key == VK_F3)
      key = Qt::Key_F3;
    else if (entry.key == VK_F5)
      key = Qt::Key_F5;
  } else if ((entry.flags & AF_CHAR) != 0 && entry.key >= 'a' && entry.key <= 'z') {
    key = Qt::Key_A + (entry.key - 'a');
  }
  if (key == Qt::Key_unknown) return {};
  if ((entry.flags & AF_CONTROL) != 0) key |= Qt::CTRL;
  return QKeySequence(key);
}

void BuildAccelerators(QWidget* frame, HWND client, const AccelTable* table) {
  if (table == nullptr) return;
  for (std::size_t i = 0; i < table->count; ++i) {
    const AccelEntry& entry = table->entries[i];
    const QKeySequence key = AccelKey(entry);
    if (key.isEmpty()) continue;
    // The frame's accelerators also work while one of its owned windows (the
    // Tools dialog) is active; a modal box or file dialog still blocks them.
    auto* shortcut = new QShortcut(key, frame, nullptr, nullptr, Qt::ApplicationShortcut);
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
  fw->BuildMenu(client, parts.menu, parts.accel);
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
    if (visible)
      frame->show();
    else
      frame->ensurePolished();
    qtbackend::SendFirstSize(frame->centralWidget());
  } else if (w != nullptr) {
    w->setVisible(visible);
  }
}

void DestroyWindow(HWND hwnd, bool topLevel) {
  QWidget* widget = qtbackend::WidgetOf(hwnd);
  Toolkit.widgets.erase(hwnd);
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
  } else if (w->isWindow()) {
    w->setWindowTitle(qtbackend::FromProgramText(text.c_str()));
  } else if (auto* lines = qobject_cast<QPlainTextEdit*>(w)) {
    lines->setPlainText(qtbackend::FromProgramText(text.c_str()));
  } else {
    w->setProperty("text", qtbackend::MnemonicText(text.c_str()));
  }
}

void Invalidate(HWND hwnd) { qtbackend::InvalidateClient(qtbackend::WidgetOf(hwnd)); }

void CheckMenuItem(HWND frame, USHORT id, bool checked) {
  if (auto* fw = qtbackend::FrameOf(frame)) fw->Check(id, checked);
}

void SetSubmenuItems(HWND frame, USHORT submenuId, const MenuItemTemplate* items, std::size_t count) {
  if (auto* fw = qtbackend::FrameOf(frame)) fw->SetSubmenu(submenuId, items, count);
}

void TrackRect(HWND client, const RECTL* rect) {
  qtbackend::TrackClientRect(qtbackend::WidgetOf(client), rect);
}

}  // namespace backend
