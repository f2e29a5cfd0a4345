// The clipboard.
#pragma once

#include "platform/types.h"

// Puts the last presented picture of a memory presentation space on the
// clipboard as an image. FALSE when there is no picture, or no clipboard
// (the headless backend).
BOOL WinSetClipbrdPicture(HAB hab, HPS hps);
