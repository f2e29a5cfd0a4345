/*
 * Passes pictures between a presentation space and the clipboard through the backend; a null
 * argument or an image without area gives FALSE before the backend is asked.
 */
#include "platform/core/clipboard.h"

#include "platform/core/backend.h"
#include "platform/core/presentation_space.h"

BOOL TsSetClipboardPicture(HAB, HPS hps) {
  if (hps == nullptr) return FALSE;
  const PsImage& image = PsLastImage(hps);
  if (image.width <= 0 || image.height <= 0) return FALSE;
  return backend::SetClipboardImage(image) ? TRUE : FALSE;
}

BOOL TsQueryClipboardPicture(HAB, PsImage* image) {
  if (image == nullptr) return FALSE;
  return backend::ClipboardImage(*image) ? TRUE : FALSE;
}
