// The PNG writer that the current one replaced (indexed colour, no row
// filters, zlib's RLE strategy on the plain rows), kept only so that the
// benchmark measures the new one against it in the same run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string EncodePngBefore(const std::vector<std::uint32_t>& pixels, int width, int height);
