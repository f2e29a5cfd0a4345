// The SVG writer: a recorded pass as vectors, its lines as polylines, its
// fills as rectangles and its texts as text elements.
#pragma once

#include <string>

#include "platform/graphics/recording.h"

// The SVG document of `rec`, its texts set at `fontPx` pixels.
std::string SvgOfRecording(const PsRecording& rec, int fontPx);
