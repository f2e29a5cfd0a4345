// tessary-icon: draws the program's icon, a red sine wave over blue axes on a
// dark grey square, for the desktop's icon theme.
//
//   tessary-icon OUTDIR SIZE...
//
// writes OUTDIR/tessary.svg and OUTDIR/<SIZE>x<SIZE>/tessary.png for each size.
// Both come from the one list of shapes in IconShapes(): the SVG writes them
// as paths, the PNGs are the same paths painted with QPainter, with straight
// edges moved onto whole pixels so that the small sizes stay sharp.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "platform/core/resources.h"

namespace {

constexpr double kUnits = 32.0;   // side of the design square, that of the window's icon
constexpr int kMaxSize = 4096;    // largest rendering asked for, in pixels
constexpr int kSvgNominal = 256;  // width and height the SVG announces

// One step of a path: move to, line to, cubic curve to (two control points
// and the end point), or close.
struct PathStep {
  char op;  // 'M', 'L', 'C' or 'Z'
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
};

// A filled path (stroke width 0) or a stroked one with round caps and joins.
struct IconShape {
  std::uint32_t rgb;
  double strokeWidth;
  std::vector<PathStep> path;
};

// Appends a square with rounded corners, each corner a quarter circle made
// of one cubic curve.
void AddRoundedSquare(std::vector<PathStep>& path, double x, double y, double side, double r) {
  const double k = r * 0.5522847498;  // control distance of a cubic quarter circle
  const double x2 = x + side, y2 = y + side;
  path.push_back({'M', x + r, y});
  path.push_back({'L', x2 - r, y});
  path.push_back({'C', x2 - r + k, y, x2, y + r - k, x2, y + r});
  path.push_back({'L', x2, y2 - r});
  path.push_back({'C', x2, y2 - r + k, x2 - r + k, y2, x2 - r, y2});
  path.push_back({'L', x + r, y2});
  path.push_back({'C', x + r - k, y2, x, y2 - r + k, x, y2 - r});
  path.push_back({'L', x, y + r});
  path.push_back({'C', x, y + r - k, x + r - k, y, x + r, y});
  path.push_back({'Z'});
}

// Appends one period of y = mid - amp sin(2 pi (x - x0) / period) from x0, as
// cubic pieces whose control points follow the slope at both ends (close to
// the curve within a hundredth of a unit at eight pieces).
void AddSinePeriod(std::vector<PathStep>& path, double x0, double period, double mid, double amp) {
  constexpr int kPieces = 8;
  const double w = 2.0 * std::numbers::pi / period;
  auto y = [&](double x) { return mid - amp * std::sin(w * (x - x0)); };
  auto slope = [&](double x) { return -amp * w * std::cos(w * (x - x0)); };
  const double h = period / kPieces;
  path.push_back({'M', x0, y(x0)});
  for (int i = 0; i < kPieces; ++i) {
    const double a = x0 + h * i, b = a + h;
    path.push_back({'C', a + h / 3, y(a) + slope(a) * h / 3, b - h / 3, y(b) - slope(b) * h / 3, b, y(b)});
  }
}

// The icon in the 32 x 32 design square, back to front, in the colours of
// the window's icon: square, axes, wave.
std::vector<IconShape> IconShapes(ULONG iconId) {
  const std::uint32_t* colors = FindIcon(0, iconId)->colors;
  std::vector<IconShape> shapes;

  IconShape square{colors[0], 0, {}};
  AddRoundedSquare(square.path, 1, 1, 30, 5);
  shapes.push_back(square);

  // Axes crossing in the middle, with ticks on the vertical one at the
  // wave's crest and trough.
  IconShape axes{colors[1], 2, {}};
  axes.path = {{'M', 4, 16},   {'L', 28, 16},  {'M', 16, 4},    {'L', 16, 28},
               {'M', 13.5, 7}, {'L', 18.5, 7}, {'M', 13.5, 25}, {'L', 18.5, 25}};
  shapes.push_back(axes);

  IconShape wave{colors[2], 2.5, {}};
  AddSinePeriod(wave.path, 5, 22, 16, 9);
  shapes.push_back(wave);
  return shapes;
}

// Gives the number with at most four decimals and no trailing zeros.
std::string SvgNumber(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s = buf;
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// Gives the colour as #rrggbb.
std::string SvgColour(std::uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFFu));
  return buf;
}

// Gives the path as SVG path data.
std::string SvgPathData(const std::vector<PathStep>& path) {
  std::string d;
  for (const PathStep& s : path) {
    if (!d.empty()) d += ' ';
    d += s.op;
    if (s.op == 'Z') continue;
    d += SvgNumber(s.x1) + ',' + SvgNumber(s.y1);
    if (s.op == 'C') {
      d += ' ' + SvgNumber(s.x2) + ',' + SvgNumber(s.y2) + ' ' + SvgNumber(s.x3) + ',' + SvgNumber(s.y3);
    }
  }
  return d;
}

bool WriteSvg(const std::filesystem::path& file, const std::vector<IconShape>& shapes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const std::string side = std::to_string(kSvgNominal), units = SvgNumber(kUnits);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << side << "\" height=\"" << side
      << "\" viewBox=\"0 0 " << units << ' ' << units << "\">\n";
  for (const IconShape& shape : shapes) {
    out << "  <path d=\"" << SvgPathData(shape.path) << '"';
    if (shape.strokeWidth > 0) {
      out << " fill=\"none\" stroke=\"" << SvgColour(shape.rgb) << "\" stroke-width=\""
          << SvgNumber(shape.strokeWidth) << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
    } else {
      out << " fill=\"" << SvgColour(shape.rgb) << '"';
    }
    out << "/>\n";
  }
  out << "</svg>\n";
  out.close();
  return !out.fail();
}

QPainterPath ToPainterPath(const std::vector<PathStep>& path) {
  QPainterPath p;
  for (const PathStep& s : path) {
    switch (s.op) {
      case 'M':
        p.moveTo(s.x1, s.y1);
        break;
      case 'L':
        p.lineTo(s.x1, s.y1);
        break;
      case 'C':
        p.cubicTo(s.x1, s.y1, s.x2, s.y2, s.x3, s.y3);
        break;
      case 'Z':
        p.closeSubpath();
        break;
    }
  }
  return p;
}

// Small renderings blur edges that fall between pixels. Before painting at a
// scale (pixels per unit), a filled shape's points move towards the centre
// onto whole pixels, and a stroke of straight horizontal and vertical lines
// gets a whole number of pixels of width with its lines centred so that they
// cover whole pixel rows or columns. Curves are left as drawn.
IconShape HintedForPixels(IconShape shape, double scale) {
  const double mid = kUnits / 2;
  auto onPixel = [&](double v) {
    const double d = std::floor(std::abs(v - mid) * scale + 1e-9) / scale;
    return v < mid ? mid - d : mid + d;
  };
  if (shape.strokeWidth == 0) {
    for (PathStep& s : shape.path) {
      s.x1 = onPixel(s.x1), s.y1 = onPixel(s.y1), s.x2 = onPixel(s.x2);
      s.y2 = onPixel(s.y2), s.x3 = onPixel(s.x3), s.y3 = onPixel(s.y3);
    }
    return shape;
  }
  for (const PathStep& s : shape.path) {
    if (s.op != 'M' && s.op != 'L') return shape;
  }
  const double pixels = std::max(1.0, std::round(shape.strokeWidth * scale));
  const double offset = std::fmod(pixels, 2.0) / 2;  // half a pixel for odd widths
  auto lineCentre = [&](double v) { return (std::floor(v * scale) + offset) / scale; };
  for (std::size_t i = 1; i < shape.path.size(); ++i) {
    PathStep& a = shape.path[i - 1];
    PathStep& b = shape.path[i];
    if (b.op != 'L') continue;
    if (a.y1 == b.y1) a.y1 = b.y1 = lineCentre(b.y1);
    if (a.x1 == b.x1) a.x1 = b.x1 = lineCentre(b.x1);
  }
  shape.strokeWidth = pixels / scale;
  return shape;
}

bool WritePng(const std::filesystem::path& file, const std::vector<IconShape>& shapes, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double scale = size / kUnits;
  painter.scale(scale, scale);
  for (const IconShape& unhinted : shapes) {
    const IconShape shape = HintedForPixels(unhinted, scale);
    const QColor colour(QRgb(0xFF000000u | shape.rgb));
    const QPainterPath path = ToPainterPath(shape.path);
    if (shape.strokeWidth > 0) {
      painter.strokePath(path, QPen(colour, shape.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else {
      painter.fillPath(path, colour);
    }
  }
  painter.end();
  return image.save(QString::fromStdString(file.string()), "PNG");
}

// Gives the size named by the argument, or 0 when it is not a whole number
// of pixels between 1 and kMaxSize.
int ParseSize(const char* text) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 1 || v > kMaxSize) return 0;
  return static_cast<int>(v);
}

}  // namespace

// The tool's entry, called by its main with the program's resources
// registered and the id of the window's icon.
int IconToolMain(int argc, char** argv, ULONG iconId) {
  if (FindIcon(0, iconId) == nullptr) {
    std::fprintf(stderr, "tessary-icon: no icon %u in the resources\n", static_cast<unsigned>(iconId));
    return 1;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: tessary-icon OUTDIR SIZE...\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const std::vector<IconShape> shapes = IconShapes(iconId);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !WriteSvg(dir / "tessary.svg", shapes)) {
    std::fprintf(stderr, "tessary-icon: cannot write %s\n", (dir / "tessary.svg").c_str());
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = ParseSize(argv[i]);
    if (size == 0) {
      std::fprintf(stderr, "tessary-icon: not a size in pixels: %s\n", argv[i]);
      return 2;
    }
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path file = dir / name / "tessary.png";
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec || !WritePng(file, shapes, size)) {
      std::fprintf(stderr, "tessary-icon: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
