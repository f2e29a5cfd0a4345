// Dialogs from templates on Qt widgets: push buttons that are never default
// buttons, auto check boxes, numeric spin buttons, static texts, a group
// box, read-only multi-line texts and drop-down lists, placed in dialog
// units of the dialog font with a lower-left origin.
#include "platform/core/dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/backends/qt/qt_backend.h"
#include "platform/core/backend.h"
#include "platform/core/message_queue.h"
#include "platform/core/resources.h"
#include "platform/core/window.h"
#include "platform/core/window_rec.h"

namespace {

// "10.Helv": points, then the face. Helvetica's metric twin on Debian is
// Liberation Sans; any sans face of that size stands in when it is missing.
QFont DialogFont(PCSZ pointsAndFace) {
  int points = 10;
  QString face = QStringLiteral("Helv");
  if (pointsAndFace != nullptr) {
    const char* dot = std::strchr(pointsAndFace, '.');
    if (dot != nullptr) {
      points = std::clamp(std::atoi(pointsAndFace), 1, 72);
      face = QString::fromLatin1(dot + 1);
    }
  }
  if (face == QLatin1String("Helv") || face == QLatin1String("Helvetica"))
    face = QStringLiteral("Liberation Sans");
  QFont font(face);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(points);
  return font;
}

// Dialog units: a quarter of the average character width across, an eighth
// of the character height up.
struct DialogUnits {
  double x = 1.0;
  double y = 1.0;
  explicit DialogUnits(const QFont& font) {
    const QFontMetrics m(font);
    x = std::max(1, m.averageCharWidth()) / 4.0;
    y = std::max(1, m.height()) / 8.0;
  }
  int X(LONG v) const { return static_cast<int>(std::lround(v * x)); }
  int Y(LONG v) const { return static_cast<int>(std::lround(v * y)); }
};

void PostControl(HWND dialog, USHORT id, USHORT code) {
  WinPostMsg(dialog, WM_CONTROL, MPFROM2SHORT(id, code), nullptr);
}

class DialogWidget : public QWidget {
 public:
  DialogWidget(HWND hwnd, QWidget* parent)
      : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), hwnd_(hwnd) {}

 protected:
  // Esc reaches the dialog procedure as a cancel command instead of
  // closing the dialog; so does the window manager's close request. Enter
  // is OK in a dialog that has an OK button, unless a button has the focus.
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) {
      WinPostMsg(hwnd_, WM_COMMAND, MPFROMLONG(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        WinWindowFromID(hwnd_, DID_OK) != nullptr) {
      // On a focused push button Enter presses that button, as Space does.
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        button->click();
        return;
      }
      WinPostMsg(hwnd_, WM_COMMAND, MPFROMLONG(DID_OK), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      return;
    }
    QWidget::keyPressEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    WinPostMsg(hwnd_, WM_COMMAND, MPFROMLONG(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  }
  void dragEnterEvent(QDragEnterEvent* e) override { qtbackend::DragEnter(e); }
  void dropEvent(QDropEvent* e) override { qtbackend::Drop(hwnd_, e); }

 private:
  HWND hwnd_;
};

// A numeric spin button: arrow presses notify at once, and the end of a
// spin (arrow released, key released, typed value committed) sends
// SPBN_ENDSPIN.
class SpinWidget : public QSpinBox {
 public:
  SpinWidget(HWND dialog, USHORT id, QWidget* parent) : QSpinBox(parent), dialog_(dialog), id_(id) {
    setRange(0, 0);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setKeyboardTracking(false);
    QObject::connect(this, &QSpinBox::valueChanged, this, [this](int) {
      if (!quiet_) PostControl(dialog_, id_, SPBN_CHANGE);
    });
    QObject::connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
      if (!quiet_ && lineEdit()->isModified()) {
        lineEdit()->setModified(false);
        PostControl(dialog_, id_, SPBN_ENDSPIN);
      }
    });
  }

  void stepBy(int steps) override {
    if (!quiet_) PostControl(dialog_, id_, steps > 0 ? SPBN_UPARROW : SPBN_DOWNARROW);
    spinning_ = true;
    QSpinBox::stepBy(steps);
  }

  // Sets the value, or the limits that may move it, without notifying, as
  // the program's own messages do.
  void SetQuietly(int value) {
    quiet_ = true;
    setValue(value);
    quiet_ = false;
  }
  void SetRangeQuietly(int lower, int upper) {
    quiet_ = true;
    setRange(lower, upper);
    quiet_ = false;
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    QSpinBox::mouseReleaseEvent(e);
    EndSpin();
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    QSpinBox::keyReleaseEvent(e);
    if (!e->isAutoRepeat()) EndSpin();
  }
  void focusInEvent(QFocusEvent* e) override {
    QSpinBox::focusInEvent(e);
    PostControl(dialog_, id_, SPBN_SETFOCUS);
  }
  void focusOutEvent(QFocusEvent* e) override {
    QSpinBox::focusOutEvent(e);
    PostControl(dialog_, id_, SPBN_KILLFOCUS);
  }

 private:
  void EndSpin() {
    if (!spinning_) return;
    spinning_ = false;
    PostControl(dialog_, id_, SPBN_ENDSPIN);
  }

  HWND dialog_;
  USHORT id_;
  bool spinning_ = false;
  bool quiet_ = false;
};

QWidget* MakeControl(const DlgItemTemplate& item, HWND dialog, QWidget* parent) {
  const QString text = qtbackend::MnemonicText(item.text);
  const USHORT id = item.id;
  switch (item.cls) {
    case DlgClass::PushButton: {
      auto* b = new QPushButton(text, parent);
      b->setAutoDefault(false);
      b->setDefault(false);
      b->setFocusPolicy(Qt::StrongFocus);
      QObject::connect(b, &QPushButton::clicked, b, [dialog, id] {
        WinPostMsg(dialog, WM_COMMAND, MPFROMLONG(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
      });
      return b;
    }
    case DlgClass::CheckBox: {
      auto* c = new QCheckBox(text, parent);
      c->setFocusPolicy(Qt::StrongFocus);
      QObject::connect(c, &QCheckBox::clicked, c, [dialog, id] { PostControl(dialog, id, BN_CLICKED); });
      return c;
    }
    case DlgClass::SpinButton: {
      auto* s = new SpinWidget(dialog, id, parent);
      if ((item.style & SPBS_JUSTRIGHT) != 0) s->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      return s;
    }
    case DlgClass::StaticText: {
      auto* l = new QLabel(text, parent);
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return l;
    }
    case DlgClass::GroupBox: {
      auto* g = new QGroupBox(text, parent);
      g->setFocusPolicy(Qt::NoFocus);
      return g;
    }
    case DlgClass::MultiLineText: {
      // Tab leaves the text, as it leaves every other control; the arrows
      // and Page keys scroll it.
      auto* t = new QPlainTextEdit(parent);
      t->setReadOnly(true);
      t->setTabChangesFocus(true);
      t->setLineWrapMode(QPlainTextEdit::NoWrap);
      t->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
      t->setFocusPolicy(Qt::StrongFocus);
      t->setPlainText(qtbackend::FromProgramText(item.text));
      return t;
    }
    case DlgClass::ComboBox: {
      auto* c = new QComboBox(parent);
      c->setEditable(false);
      c->setFocusPolicy(Qt::StrongFocus);
      // Only the user's choice notifies: `activated`, not `currentIndexChanged`.
      QObject::connect(c, &QComboBox::activated, c,
                       [dialog, id](int) { PostControl(dialog, id, CBN_LBSELECT); });
      return c;
    }
  }
  return nullptr;
}

// The control's widget when it is a W, or null.
template <class W>
W* ControlOf(HWND item) {
  return dynamic_cast<W*>(qtbackend::WidgetOf(item));
}

}  // namespace

using qtbackend::Toolkit;

namespace backend {

void CreateDialog(HWND dialog, const DlgTemplate& tpl) {
  auto* widget = new DialogWidget(dialog, qtbackend::TopLevelOf(WindowRecOf(dialog)->owner));
  Toolkit.widgets[dialog] = widget;
  widget->setAttribute(Qt::WA_ShowWithoutActivating);
  widget->setWindowTitle(qtbackend::FromProgramText(tpl.title));

  // The dialog's own units come from the font its items use.
  PCSZ fontName = nullptr;
  for (std::size_t i = 0; i < tpl.count && fontName == nullptr; ++i) fontName = tpl.items[i].font;
  const QFont dialogFont = DialogFont(fontName);
  const DialogUnits units(dialogFont);
  const int width = units.X(tpl.cx);
  const int height = units.Y(tpl.cy);
  widget->setFixedSize(width, height);

  // The core made one child record per item, in template order.
  const std::vector<HWND> items = WindowRecOf(dialog)->children;
  QWidget* group = nullptr;
  for (std::size_t i = 0; i < tpl.count && i < items.size(); ++i) {
    const DlgItemTemplate& item = tpl.items[i];
    QWidget* control = MakeControl(item, dialog, widget);
    if (control == nullptr) continue;
    control->setFont(item.font != nullptr ? DialogFont(item.font) : dialogFont);
    if (item.cls == DlgClass::MultiLineText)
      control->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const int x = units.X(item.x);
    const int cy = units.Y(item.cy);
    const int y = height - units.Y(item.y) - cy;
    control->setGeometry(x, y, units.X(item.cx), cy);
    Toolkit.widgets[items[i]] = control;
    if (item.cls == DlgClass::GroupBox) group = control;
    if ((item.style & WS_VISIBLE) == 0) control->hide();
  }
  if (group != nullptr) group->lower();
  // A label's mnemonic moves the focus to the control after it.
  for (std::size_t i = 0; i + 1 < tpl.count && i + 1 < items.size(); ++i) {
    auto* label = qobject_cast<QLabel*>(qtbackend::WidgetOf(items[i]));
    if (label != nullptr && tpl.items[i].text != nullptr && std::strchr(tpl.items[i].text, '~') != nullptr)
      label->setBuddy(qtbackend::WidgetOf(items[i + 1]));
  }

  // Template position: dialog units from the desktop's lower-left corner.
  const int x = units.X(tpl.x);
  const int y = qtbackend::DesktopHeight() - units.Y(tpl.y) - height;
  widget->move(x, std::max(0, y));
}

bool QueryCheck(HWND box) {
  const auto* c = ControlOf<QCheckBox>(box);
  return c != nullptr && c->isChecked();
}

void SetCheck(HWND box, bool checked) {
  if (auto* c = ControlOf<QCheckBox>(box)) c->setChecked(checked);
}

void SetSpinLimits(HWND spin, LONG lower, LONG upper) {
  if (auto* s = ControlOf<SpinWidget>(spin)) s->SetRangeQuietly(lower, upper);
}

void SetSpinValue(HWND spin, LONG value) {
  if (auto* s = ControlOf<SpinWidget>(spin)) s->SetQuietly(value);
}

LONG QuerySpinValue(HWND spin) {
  const auto* s = ControlOf<SpinWidget>(spin);
  return s != nullptr ? s->value() : 0;
}

// The field's text, as shown.
std::string QuerySpinText(HWND spin) {
  const auto* s = ControlOf<SpinWidget>(spin);
  return s != nullptr ? s->findChild<QLineEdit*>()->text().toLatin1().toStdString() : std::string();
}

void SetSpinTextLimit(HWND spin, int chars) {
  if (auto* s = ControlOf<SpinWidget>(spin)) s->findChild<QLineEdit*>()->setMaxLength(chars);
}

int QueryListCount(HWND list) {
  const auto* c = ControlOf<QComboBox>(list);
  return c != nullptr ? c->count() : 0;
}

void InsertListItem(HWND list, int index, std::string_view text) {
  if (auto* c = ControlOf<QComboBox>(list))
    c->insertItem(index, QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
}

// Only the user's choice notifies (`activated`), so this one is silent.
void SelectListItem(HWND list, int index) {
  if (auto* c = ControlOf<QComboBox>(list)) c->setCurrentIndex(index);
}

int QueryListSelection(HWND list) {
  const auto* c = ControlOf<QComboBox>(list);
  return c != nullptr ? c->currentIndex() : -1;
}

void DeleteListItems(HWND list) {
  if (auto* c = ControlOf<QComboBox>(list)) c->clear();
}

void SetDialogModal(HWND dialog) {
  if (QWidget* w = qtbackend::WidgetOf(dialog)) {
    w->setWindowModality(Qt::ApplicationModal);
    w->setAttribute(Qt::WA_ShowWithoutActivating, false);
  }
}

BOOL MapDlgPoints(HWND dialog, POINTL* points, ULONG count, BOOL toWindow) {
  QWidget* w = qtbackend::WidgetOf(dialog);
  if (w == nullptr) return FALSE;
  const QFont font =
      w->findChildren<QWidget*>().isEmpty() ? w->font() : w->findChildren<QWidget*>().first()->font();
  const DialogUnits units(font);
  const double ratio = w->devicePixelRatioF();
  for (ULONG i = 0; i < count; ++i) {
    if (toWindow) {
      points[i].x = static_cast<LONG>(std::lround(units.X(points[i].x) * ratio));
      points[i].y = static_cast<LONG>(std::lround(units.Y(points[i].y) * ratio));
    } else {
      points[i].x = static_cast<LONG>(std::lround(points[i].x / ratio / units.x));
      points[i].y = static_cast<LONG>(std::lround(points[i].y / ratio / units.y));
    }
  }
  return TRUE;
}

void TabStops(HWND dialog, std::function<void(HWND)> visit) {
  QWidget* root = qtbackend::WidgetOf(dialog);
  if (root == nullptr) return;
  const std::vector<HWND>& items = WindowRecOf(dialog)->children;
  QWidget* first = nullptr;
  for (QWidget* w = root->nextInFocusChain(); w != nullptr && w != root && w != first;
       w = w->nextInFocusChain()) {
    if (first == nullptr) first = w;
    if ((w->focusPolicy() & Qt::TabFocus) == 0 || !w->isVisibleTo(root)) continue;
    for (HWND item : items)
      if (qtbackend::WidgetOf(item) == w) visit(item);
  }
}

}  // namespace backend
