// Writing a presented pass to a file: the raster as PNG, the recorded
// primitives as SVG. Both write to a temporary file beside the target and
// replace it only when every byte was written.
#pragma once

#include <string>

#include "platform/file_replace.h"
#include "platform/types.h"

// Returns an empty string on success, otherwise the reason it failed.
std::string PsWritePng(HPS hps, const char* path);
std::string PsWriteSvg(HPS hps, const char* path);

// The first half of PsWritePng and PsWriteSvg: the picture written to a
// temporary file beside path (for a device or FIFO, kept in memory) that
// prepared.Commit() puts in place. An empty string or the reason it failed.
std::string PsPreparePng(HPS hps, const char* path, FileReplacement& prepared, InPlaceWrite mode);
std::string PsPrepareSvg(HPS hps, const char* path, FileReplacement& prepared, InPlaceWrite mode);
