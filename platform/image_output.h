// Writing a presented pass to a file: the raster as PNG, the recorded
// primitives as SVG. Both write to a temporary file beside the target and
// replace it only when every byte was written.
#pragma once

#include <string>

#include "platform/types.h"

// Returns an empty string on success, otherwise the reason it failed.
std::string PsWritePng(HPS hps, const char* path);
std::string PsWriteSvg(HPS hps, const char* path);
