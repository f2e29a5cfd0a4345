// Shared internals of the toolkit side of the layer (Qt). Only files of
// platform/ include this header.
#pragma once

#include <QString>
#include <QWidget>

#include "platform/types.h"
#include "platform/window_rec.h"

namespace qtlayer {

// A new window record, registered as alive and bound to the main queue.
HWND NewWindow(PFNWP proc, HWND parent, HWND owner, ULONG id, ULONG style);
bool IsAlive(HWND hwnd);
// The record of a window that is alive, or null (also for HWND_DESKTOP).
WindowRec* RecOf(HWND hwnd);
QWidget* WidgetOf(HWND hwnd);
// The top-level widget a box or dialog owned by `owner` should sit over.
QWidget* TopLevelOf(HWND owner);

// Program text (ASCII in the resources, file paths in UTF-8) to Qt.
QString FromProgramText(const char* text);
// A "~" mnemonic becomes Qt's "&"; a literal "&" is doubled.
QString MnemonicText(const char* text);

// Device pixel ratio of a widget's screen.
double PixelRatio(const QWidget* widget);

// Screen height in device-independent pixels, for the lower-left origin.
int DesktopHeight();

}  // namespace qtlayer
