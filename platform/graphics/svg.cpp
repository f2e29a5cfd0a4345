// The SVG writer.
#include "platform/graphics/svg.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace {

// Turns a recorded pass into one SVG string in a single walk over its primitives. Moves and lines
// gather points in a pending polyline, which is written out before a fill, text, colour change or
// new move and once more at the end. Elements therefore keep the recorded order, and a polyline
// gets the colour that was current for its lines.
std::string Hex(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFFu);
  return text;
}

void AppendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters and bytes from 127 up are dropped, so the output stays plain ASCII;
        // the casts keep the test right where char is signed.
        if (static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127) out += c;
    }
  }
}

// v + 0.5 for a whole v, as "%.1f" would print it, without its cost.
void AppendHalf(std::string& out, long long v) {
  if (v < 0) {
    out += '-';
    // For v = -3 this leaves 2, printed as -2.5; for -1 it leaves 0, printed as -0.5.
    v = -v - 1;  // v + 0.5 < 0 is -((-v - 1) + 0.5)
  }
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out.append(digits, end);
  out += ".5";
}

}  // namespace

std::string SvgOfRecording(const PsRecording& rec, int fontPx) {
  const LONG w = rec.width, h = rec.height;

  // Device coordinates have their origin at the lower left; SVG's y runs down.
  // Pixel centres sit at half units, so one-pixel lines stay crisp.
  std::string out;
  out.reserve(rec.ops.size() * 24 + 256);
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                "width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                static_cast<int>(w), static_cast<int>(h), static_cast<int>(w), static_cast<int>(h));
  out += buf;
  std::string color = "#000000";
  std::string points;
  auto flush = [&] {
    // Only a second point adds a space, so a move without a line after it draws nothing.
    if (points.find(' ') != std::string::npos)
      out +=
          "<polyline fill=\"none\" stroke-width=\"1\" stroke=\"" + color + "\" points=\"" + points + "\"/>\n";
    points.clear();
  };
  auto point = [&](POINTL p) {
    if (!points.empty()) points += ' ';
    AppendHalf(points, p.x);
    points += ',';
    // With h = 100, the bottom row y = 0 becomes 99.5, the centre of the last SVG row.
    AppendHalf(points, static_cast<long long>(h) - p.y - 1);
  };
  for (const PsPrimitive& op : rec.ops) {
    switch (op.op) {
      case PsOp::Fill:
        flush();
        // The upper edge is exclusive, so it flips without the extra 1: with h = 100, rows 10 to
        // 30 give y = 70 and height 20.
        std::snprintf(buf, sizeof buf, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>\n",
                      static_cast<int>(op.p.x), static_cast<int>(h - op.q.y),
                      static_cast<int>(op.q.x - op.p.x), static_cast<int>(op.q.y - op.p.y),
                      Hex(ColorIndexToRgb(op.a)).c_str());
        out += buf;
        break;
      case PsOp::Color:
        flush();
        color = Hex(ColorIndexToRgb(op.a));
        break;
      case PsOp::Move:
        flush();
        point(op.p);
        break;
      case PsOp::Line:
        // After a fill, colour change or text no point is pending, so the line's own recorded
        // start opens the new polyline.
        if (points.empty()) point(op.q);
        point(op.p);
        break;
      case PsOp::Text:
        flush();
        std::snprintf(buf, sizeof buf,
                      "<text x=\"%d\" y=\"%d\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"%d\" "
                      "fill=\"%s\">",
                      static_cast<int>(op.p.x), static_cast<int>(h - op.p.y), fontPx, color.c_str());
        out += buf;
        AppendEscaped(out, rec.TextOf(op));
        out += "</text>\n";
        break;
    }
  }
  flush();
  out += "</svg>\n";
  return out;
}
