// Image files from a presentation space's last presented pass.
#include "platform/core/image_output.h"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/presentation_space.h"
#include "platform/graphics/default_font.h"
#include "platform/graphics/png_encoder.h"
#include "platform/graphics/raster.h"
#include "platform/graphics/svg.h"
#include "platform/os/file_replace.h"

namespace {

// Prepares `bytes` as the new contents of path; 0 or an errno value.
int PrepareBytes(const char* path, const std::string& bytes, FileReplacement& prepared, InPlaceWrite mode) {
  return prepared.Prepare(
      path, [&bytes](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); }, mode);
}

// The encoder's file into `png`; 0, or ENOMEM when it could make none.
int Take(std::optional<std::string> encoded, std::string& png) {
  if (!encoded) return ENOMEM;
  png = std::move(*encoded);
  return 0;
}

// The PNG of the last pass; 0, EINVAL when there is no picture, or ENOMEM
// when the encoder could not make one. A pass that was ended without being
// presented is rasterised straight into palette indexes, or, with more
// than 256 colours, into an image.
int PngOf(HPS hps, std::string& png) {
  if (hps == nullptr) return EINVAL;
  const PsRecording& pass = PsRecorded(hps);
  if (!PsPassPresented(hps) && pass.width > 0 && pass.height > 0) {
    if (const IndexedPicture* picture = PsPassIndexed(hps); picture != nullptr) {
      return Take(EncodePng(*picture), png);
    }
  }
  const PsImage& image = PsPassImage(hps);
  if (image.width <= 0 || image.height <= 0) return EINVAL;
  return Take(EncodePng(image.pixels, image.width, image.height), png);
}

}  // namespace

int PsPreparePng(HPS hps, const char* path, FileReplacement& prepared, InPlaceWrite mode) {
  if (path == nullptr) return EINVAL;
  std::string png;
  if (const int error = PngOf(hps, png); error != 0) return error;
  return PrepareBytes(path, png, prepared, mode);
}

int PsPrepareSvg(HPS hps, const char* path, FileReplacement& prepared, InPlaceWrite mode) {
  if (hps == nullptr || path == nullptr) return EINVAL;
  if (PsRecorded(hps).width <= 0 || PsRecorded(hps).height <= 0) return EINVAL;
  const auto font = PsDefaultFont();
  return PrepareBytes(path, SvgOfRecording(PsRecorded(hps), font ? font->emHeight : 13), prepared, mode);
}
