// Writing a presented pass to a file: the raster as PNG, the recorded
// primitives as SVG. Both write to a temporary file beside the target and
// replace it only when every byte was written.
#pragma once

#include "platform/os/file_replace.h"
#include "platform/types.h"

// The picture of the last presented pass, as PNG (the raster of
// PsPresentPS) or SVG (the recorded primitives of PsPresentPS or
// PsEndPass), written to a temporary file beside path (for a
// device or FIFO, kept in memory) that prepared.Commit() puts in place, so
// that the old file is replaced only by a complete new one. 0 or an errno
// value: EINVAL when there is no picture.
int PsPreparePng(HPS hps, const char* path, FileReplacement& prepared, InPlaceWrite mode);
int PsPrepareSvg(HPS hps, const char* path, FileReplacement& prepared, InPlaceWrite mode);
