// The default font of new presentation spaces: the baked atlas while the
// build's font file is unchanged, otherwise made with FreeType on a thread of
// its own.
#pragma once

#include <memory>

#include "platform/graphics/glyphs.h"

// The font a new presentation space starts with; none until the toolkit
// side has made one (text is then recorded but not rasterised).
void PsSetDefaultFont(std::shared_ptr<const GlyphAtlas> font);
// Makes the default font from DefaultFontFile() on a thread of its own, so
// that the caller goes on meanwhile; the first PsDefaultFont waits for it.
void PsStartDefaultFont(double ratio);
std::shared_ptr<const GlyphAtlas> PsDefaultFont();
