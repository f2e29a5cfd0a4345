// The clipboard.
#pragma once

#include "platform/types.h"

struct PsImage;

// Puts the last presented picture of a memory presentation space on the
// clipboard as an image. FALSE when there is no picture, or no clipboard
// (the headless backend).
BOOL TsSetClipboardPicture(HAB hab, HPS hps);
// The image on the clipboard, 0xFFRRGGBB top row first; FALSE when it
// holds none.
BOOL TsQueryClipboardPicture(HAB hab, PsImage* image);
