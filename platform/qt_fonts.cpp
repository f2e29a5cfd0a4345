// The plot's default font: glyph coverage masks made once on the GUI thread
// with Qt, then read by any thread that rasterises text.
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cmath>

#include "platform/glyphs.h"

namespace qtlayer {

// A 10-point monospace face at the screen's device pixel ratio (96 dpi
// logical), so labels stay crisp on high-density screens.
std::shared_ptr<const GlyphAtlas> MakeDefaultFont(double ratio) {
  if (!(ratio > 0.0) || ratio > 16.0) ratio = 1.0;
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(10.0 * 96.0 / 72.0 * ratio))));
  font.setHintingPreference(QFont::PreferFullHinting);
  const QFontMetrics metrics(font);

  auto atlas = std::make_shared<GlyphAtlas>();
  atlas->ascender = metrics.ascent();
  atlas->descender = metrics.descent();
  atlas->averageCharWidth = metrics.averageCharWidth();
  atlas->emHeight = metrics.height();
  int widest = 0;
  for (int c = 32; c < 127; ++c) {
    const QChar ch(c);
    Glyph& g = atlas->glyphs[static_cast<std::size_t>(c)];
    g.advance = metrics.horizontalAdvance(ch);
    widest = std::max(widest, g.advance);
    const QRect box = metrics.boundingRect(ch).adjusted(-1, -1, 1, 1);
    if (box.width() <= 0 || box.height() <= 0 || c == ' ') continue;
    QImage image(box.size(), QImage::Format_Grayscale8);
    image.fill(0);
    {
      QPainter painter(&image);
      painter.setFont(font);
      painter.setPen(Qt::white);
      painter.drawText(-box.left(), -box.top(), QString(ch));
    }
    g.left = box.left();
    g.top = -box.top();
    g.width = box.width();
    g.height = box.height();
    g.coverage.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
    for (int y = 0; y < g.height; ++y) {
      const uchar* line = image.constScanLine(y);
      std::copy(line, line + g.width, g.coverage.begin() + static_cast<std::ptrdiff_t>(y) * g.width);
    }
  }
  atlas->maxCharInc = std::max(widest, metrics.maxWidth());
  return atlas;
}

}  // namespace qtlayer
