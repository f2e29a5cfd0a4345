// The Qt backend's state, in one struct, and the helpers its files share.
// Only the qt_*.cpp files of platform/ include this header.
//
//   qt_app.cpp         start and end, the lost display
//   qt_main_queue.cpp  the GUI thread's queue inside Qt's event loop
//   qt_frame.cpp       frame window: menu, accelerators, Alt+F6, icon
//   qt_client.cpp      client window: its events become messages
//   qt_dialog.cpp      dialogs from templates and their controls
//   qt_dialog_host.cpp message boxes and file dialogs
//   qt_geometry.cpp    positions, point mapping, focus
//   qt_desktop.cpp     the clipboard, drops, descriptors the loop waits on
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/types.h"

class QDragEnterEvent;
class QDropEvent;
class QObject;
class QSocketNotifier;

namespace qtbackend {

struct State {
  QApplication* app = nullptr;
  bool ownApp = false;
  std::thread::id guiThread;
  bool lost = false;  // the display went away; widgets are left alone

  // The GUI thread's queue: posted messages that Qt has delivered, oldest
  // first, and whether a WinGetMsg (not a nested loop) is waiting.
  QObject* dispatcher = nullptr;
  std::deque<QMSG> delivered;
  bool inGet = false;
  std::mutex earlyLock;                          // guards dispatcher and earlyWork
  std::vector<std::function<void()>> earlyWork;  // posted before the start

  std::unordered_map<HWND, QWidget*> widgets;           // every window's widget
  std::unordered_map<int, QSocketNotifier*> notifiers;  // descriptors the loop waits on
};

extern State Toolkit;

// Sends a message from a toolkit event: a modal box that the window
// procedure opens then dispatches posted messages at once.
MRESULT Send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The widget of a live window, or null.
QWidget* WidgetOf(HWND hwnd);
// The window whose widget this is, or null.
HWND WindowOfWidget(const QWidget* widget);
// The top-level widget a box or dialog owned by `owner` should sit over.
QWidget* TopLevelOf(HWND owner);

// Program text (ASCII in the resources, file paths in UTF-8) to Qt.
QString FromProgramText(const char* text);
// A "~" mnemonic becomes Qt's "&"; a literal "&" is doubled.
QString MnemonicText(const char* text);

// Screen height in device-independent pixels, for the lower-left origin.
int DesktopHeight();

// The client window's widget and its first WM_SIZE (qt_client.cpp).
QWidget* MakeClientWidget(HWND client);
void SendFirstSize(QWidget* client);
void InvalidateClient(QWidget* client);
// Shows a rubber band over the client's picture (device pixels), or hides it.
void TrackClientRect(QWidget* client, const RECTL* rect);
// The largest client picture, in device pixels per side.
int MaxDeviceSide();

// Drops on a frame or dialog widget that takes them (qt_desktop.cpp).
void DragEnter(QDragEnterEvent* e);
void Drop(HWND window, QDropEvent* e);

}  // namespace qtbackend
