// The Tools dialog.
#pragma once

#include "platform/types.h"

// Loads dialog template 100 owned by `owner` and asks it to place itself.
void OpenToolsDialog(HWND owner);
