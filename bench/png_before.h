// The PNG writer that the current one replaced (each row plain or "up",
// indexes of the whole image first, then zlib's RLE strategy in four
// stripes on threads started for each image), kept only so that the
// benchmark measures the new one against it in the same run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string EncodePngBefore(const std::vector<std::uint32_t>& pixels, int width, int height);
