// The default font of new presentation spaces.
#include "platform/graphics/default_font.h"

#include <future>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/graphics/baked_font.h"

namespace {

std::mutex FontLock;
std::shared_ptr<const GlyphAtlas> DefaultFont;               // guarded by FontLock
std::future<std::shared_ptr<const GlyphAtlas>> PendingFont;  // the same

}  // namespace

void PsSetDefaultFont(std::shared_ptr<const GlyphAtlas> font) {
  std::lock_guard<std::mutex> guard(FontLock);
  if (PendingFont.valid()) PendingFont.wait();
  // Without this reset the next PsDefaultFont would replace the font set below with the dropped
  // build's.
  PendingFont = {};
  DefaultFont = std::move(font);
}

void PsStartDefaultFont(double ratio) {
  const std::string file = DefaultFontFile();
  std::lock_guard<std::mutex> guard(FontLock);
  if (PendingFont.valid()) PendingFont.wait();
  PendingFont = {};
  // The baked masks fit only ratio 1, so 1.5, say, goes to FreeType.
  DefaultFont = ratio == 1.0 ? BakedDefaultFont(file) : nullptr;
  if (DefaultFont != nullptr) return;
  try {
    // The build never takes FontLock, so waiting for it under that lock cannot deadlock.
    PendingFont = std::async(std::launch::async, [ratio, file] { return BuildDefaultFont(ratio, file); });
  } catch (const std::system_error&) {
    // No thread to spare: the font is made here.
    PendingFont = {};
    DefaultFont = BuildDefaultFont(ratio, file);
  }
}

std::shared_ptr<const GlyphAtlas> PsDefaultFont() {
  std::lock_guard<std::mutex> guard(FontLock);
  // get() empties the future, so one call takes the result, waiting if need be, and later ones
  // return the stored font.
  if (PendingFont.valid()) DefaultFont = PendingFont.get();
  return DefaultFont;
}
