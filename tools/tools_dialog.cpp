#include "tools/tools_dialog.h"

void OpenToolsDialog(HWND) {}
