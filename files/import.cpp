// The import parser.
//
//  - Lines: line ends, comment and blank lines
//  - Fields: the separators, quotes, a date and its time split by blanks
//  - Cells: numbers, a decimal comma, missing-value marks, ISO 8601 dates
//  - ImportDetect: the separator, decimal comma, header and x from the first lines
//  - Pieces: a piece of whole lines parsed into its own columns
//  - ImportParse: the header, the pieces in parallel, the columns joined
#include "files/import.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>

#include "files/line_pieces.h"
#include "platform/graphics/parallel.h"

namespace {

constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
constexpr int kMaxColumns = kImportMaxSeries + 1;  // x and the series
constexpr std::size_t kDetectBytes = 64 * 1024;    // bytes ImportDetect looks at
constexpr int kDetectLines = 40;                   // lines ImportDetect looks at

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------

// Walks the lines of a text, a carriage return before a line end dropped.
struct LineWalker {
  std::string_view text;
  std::size_t at = 0;
  // The next line into `line`; false at the end.
  bool Next(std::string_view& line) {
    if (at >= text.size()) return false;
    const std::size_t end = text.find('\n', at);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    line = text.substr(at, stop - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end == std::string_view::npos ? text.size() : end + 1;
    return true;
  }
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The image after the UTF-8 byte order mark that some programs write first.
std::string_view WithoutByteOrderMark(std::string_view image) {
  return image.starts_with("\xEF\xBB\xBF") ? image.substr(3) : image;
}

// A line with nothing on it, or a comment: "#", "%", "//" or "!" first.
bool IsSkippedLine(std::string_view line) {
  line = Trim(line);
  if (line.empty()) return true;
  const char c = line.front();
  return c == '#' || c == '%' || c == '!' || line.starts_with("//");
}

// ---------------------------------------------------------------------------
// Fields
// ---------------------------------------------------------------------------

char SeparatorChar(ImportSeparator s) {
  switch (s) {
    case ImportSeparator::kComma:
      return ',';
    case ImportSeparator::kSemicolon:
      return ';';
    case ImportSeparator::kTab:
      return '\t';
    case ImportSeparator::kBlanks:
      break;
  }
  return ' ';
}

// The fields of one line. A quoted field ("a ""b"" c") is given without its
// quotes; one that holds doubled quotes is unescaped into `unquoted`.
struct FieldSplitter {
  std::vector<std::string_view> fields;
  std::vector<bool> quoted;
  std::deque<std::string> unquoted;  // a deque: growing it moves no string a field views
  std::size_t unquotedUsed = 0;

  // The quoted field at line[at] (a '"'); `at` moves past its closing quote.
  std::string_view TakeQuoted(std::string_view line, std::size_t& at) {
    const std::size_t start = at + 1;
    std::size_t p = start;
    bool doubled = false;
    for (; p < line.size(); ++p) {
      if (line[p] != '"') continue;
      if (p + 1 < line.size() && line[p + 1] == '"') {
        doubled = true;
        ++p;
        continue;
      }
      break;
    }
    std::string_view inner = line.substr(start, std::min(p, line.size()) - start);
    at = std::min(p + 1, line.size());
    if (!doubled) return inner;
    if (unquotedUsed == unquoted.size()) unquoted.emplace_back();
    std::string& text = unquoted[unquotedUsed++];
    text.clear();
    for (std::size_t i = 0; i < inner.size(); ++i) {
      text += inner[i];
      if (inner[i] == '"') ++i;
    }
    return text;
  }

  void Push(std::string_view field, bool isQuoted) {
    fields.push_back(field);
    quoted.push_back(isQuoted);
  }

  void Split(std::string_view line, ImportSeparator separator) {
    fields.clear();
    quoted.clear();
    unquotedUsed = 0;
    if (separator == ImportSeparator::kBlanks) {
      SplitBlanks(line);
      return;
    }
    const char sep = SeparatorChar(separator);
    std::size_t at = 0;
    for (;;) {
      while (at < line.size() && line[at] == ' ') ++at;
      if (at < line.size() && line[at] == '"') {
        Push(TakeQuoted(line, at), true);
        const std::size_t next = line.find(sep, at);  // anything after the quote is dropped
        if (next == std::string_view::npos) return;
        at = next + 1;
        continue;
      }
      const std::size_t next = line.find(sep, at);
      const std::size_t stop = next == std::string_view::npos ? line.size() : next;
      Push(Trim(line.substr(at, stop - at)), false);
      if (next == std::string_view::npos) return;
      at = next + 1;
    }
  }

  // Fields between runs of blanks; a date followed by a time is one field.
  void SplitBlanks(std::string_view line) {
    std::size_t at = 0;
    for (;;) {
      while (at < line.size() && IsBlank(line[at])) ++at;
      if (at == line.size()) break;
      if (line[at] == '"') {
        Push(TakeQuoted(line, at), true);
        continue;
      }
      std::size_t stop = at;
      while (stop < line.size() && !IsBlank(line[stop])) ++stop;
      Push(line.substr(at, stop - at), false);
      at = stop;
    }
    JoinDateAndTime(line);
  }

  static bool LooksLikeDate(std::string_view f) {
    return f.size() == 10 && f[4] == '-' && f[7] == '-' && std::isdigit(static_cast<unsigned char>(f[0]));
  }
  static bool LooksLikeTime(std::string_view f) {
    return f.size() >= 5 && f[2] == ':' && std::isdigit(static_cast<unsigned char>(f[0])) &&
           std::isdigit(static_cast<unsigned char>(f[1]));
  }

  // "2024-03-01 12:00" split at its blank becomes one field again; both
  // parts are views into the line, so the joined field is one too.
  void JoinDateAndTime(std::string_view line) {
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
      if (quoted[i] || quoted[i + 1] || !LooksLikeDate(fields[i]) || !LooksLikeTime(fields[i + 1])) continue;
      const std::size_t start = static_cast<std::size_t>(fields[i].data() - line.data());
      const std::size_t stop =
          static_cast<std::size_t>(fields[i + 1].data() - line.data()) + fields[i + 1].size();
      fields[i] = line.substr(start, stop - start);
      fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      quoted.erase(quoted.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
  }
};

// Counts `c` on a line outside double quotes.
int CountOutsideQuotes(std::string_view line, char c) {
  int count = 0;
  bool inside = false;
  for (const char d : line) {
    if (d == '"') inside = !inside;
    if (!inside && d == c) ++count;
  }
  return count;
}

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------

enum class CellKind { kValue, kMissing, kNotNumber };

bool IsMissingMark(std::string_view f) {
  return f.empty() || f == "NA" || f == "NaN" || f == "nan" || f == "-" || f == "?";
}

// A whole field as a number: from_chars' general form after an optional
// plus sign, with a decimal comma turned into a point first.
bool NumberValue(std::string_view f, bool decimalComma, double& value) {
  char buffer[64];
  if (decimalComma && f.find(',') != std::string_view::npos) {
    if (f.size() >= sizeof buffer || f.find('.') != std::string_view::npos) return false;
    std::copy(f.begin(), f.end(), buffer);
    std::replace(buffer, buffer + f.size(), ',', '.');
    f = std::string_view(buffer, f.size());
  }
  if (!f.empty() && f.front() == '+') {
    f.remove_prefix(1);
    if (!f.empty() && (f.front() == '-' || f.front() == '+')) return false;
  }
  if (f.empty()) return false;
  const auto [end, error] = std::from_chars(f.data(), f.data() + f.size(), value);
  if (end != f.data() + f.size()) return false;
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: infinity or zero, as strtod gives.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string text(f);
    value = classic != static_cast<locale_t>(nullptr) ? strtod_l(text.c_str(), nullptr, classic)
                                                      : std::strtod(text.c_str(), nullptr);
    return true;
  }
  return error == std::errc();
}

// `date`, when given, is set when the value came from an ISO 8601 date.
CellKind CellValue(std::string_view f, bool decimalComma, double& value, bool* date = nullptr) {
  f = Trim(f);
  value = kGap;
  if (IsMissingMark(f)) return CellKind::kMissing;
  // Any other spelling of NaN ("-nan", "NAN", "nan(1)") is a gap as well.
  if (NumberValue(f, decimalComma, value)) return std::isnan(value) ? CellKind::kMissing : CellKind::kValue;
  if (ImportDateValue(f, value)) {
    if (date != nullptr) *date = true;
    return CellKind::kValue;
  }
  value = kGap;
  return CellKind::kNotNumber;
}

// Digits at text[at .. at + n) as a number; false when any is no digit.
bool TakeNumber(std::string_view text, std::size_t at, std::size_t n, int& out) {
  if (at + n > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// Days from 1970-01-01 to the proleptic Gregorian date y-m-d.
long DaysFromCivil(long y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The zone at text[at..]: "Z", "+hh", "+hh:mm" or "+hhmm" (or "-"), in
// seconds east of UTC; the whole rest of the text must be the zone.
bool TakeZone(std::string_view text, std::size_t at, double& offset) {
  offset = 0;
  if (at == text.size()) return true;
  if (text[at] == 'Z' || text[at] == 'z') return at + 1 == text.size();
  if (text[at] != '+' && text[at] != '-') return false;
  const double sign = text[at] == '-' ? -1.0 : 1.0;
  int hours = 0, minutes = 0;
  if (!TakeNumber(text, at + 1, 2, hours)) return false;
  std::size_t p = at + 3;
  if (p < text.size() && text[p] == ':') ++p;
  if (p < text.size() && !TakeNumber(text, p, 2, minutes)) return false;
  if (p < text.size()) p += 2;
  if (p != text.size() || hours > 23 || minutes > 59) return false;
  offset = sign * (hours * 3600.0 + minutes * 60.0);
  return true;
}

}  // namespace

bool ImportDateValue(std::string_view text, double& seconds) {
  int year = 0, month = 0, day = 0;
  if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !TakeNumber(text, 0, 4, year) ||
      !TakeNumber(text, 5, 2, month) || !TakeNumber(text, 8, 2, day))
    return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0))
    return false;
  double value = static_cast<double>(DaysFromCivil(year, month, day)) * 86400.0;
  std::size_t at = 10;
  if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
    int hours = 0, minutes = 0, secs = 0;
    if (!TakeNumber(text, at + 1, 2, hours) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !TakeNumber(text, at + 4, 2, minutes) || hours > 24 || minutes > 59)
      return false;
    at += 6;
    double fraction = 0;
    if (at < text.size() && text[at] == ':') {
      if (!TakeNumber(text, at + 1, 2, secs) || secs > 60) return false;
      at += 3;
      if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        double scale = 0.1;
        std::size_t p = at + 1;
        for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p, scale /= 10)
          fraction += (text[p] - '0') * scale;
        if (p == at + 1) return false;
        at = p;
      }
    }
    if (hours == 24 && (minutes != 0 || secs != 0 || fraction != 0)) return false;
    value += hours * 3600.0 + minutes * 60.0 + secs + fraction;
  }
  double offset = 0;
  if (!TakeZone(text, at, offset)) return false;
  seconds = value - offset;
  return true;
}

const char* ImportSeparatorName(ImportSeparator separator) {
  switch (separator) {
    case ImportSeparator::kComma:
      return "comma";
    case ImportSeparator::kSemicolon:
      return "semicolon";
    case ImportSeparator::kTab:
      return "tab";
    case ImportSeparator::kBlanks:
      break;
  }
  return "blanks";
}

// ---------------------------------------------------------------------------
// ImportDetect
// ---------------------------------------------------------------------------
namespace {

// The lines ImportDetect looks at: the first that are no comment, and
// whole unless the image ends.
std::vector<std::string_view> DetectLines(std::string_view image) {
  std::string_view head = image.substr(0, std::min(image.size(), kDetectBytes));
  if (head.size() < image.size()) {
    const std::size_t last = head.rfind('\n');
    if (last != std::string_view::npos) head = head.substr(0, last + 1);
  }
  std::vector<std::string_view> lines;
  LineWalker walker{head};
  std::string_view line;
  while (static_cast<int>(lines.size()) < kDetectLines && walker.Next(line))
    if (!IsSkippedLine(line)) lines.push_back(line);
  return lines;
}

// True when the fields of every line split by blanks are as many, and more
// than one: a table laid out with blanks.
bool BlankTable(const std::vector<std::string_view>& lines) {
  FieldSplitter split;
  std::size_t width = 0;
  for (const std::string_view line : lines) {
    split.Split(line, ImportSeparator::kBlanks);
    if (width == 0) width = split.fields.size();
    if (split.fields.size() != width || width < 2) return false;
  }
  return true;
}

// True when a field between commas holds a blank inside it ("5 2" of
// "1,5 2,5"): the commas are then more likely decimal commas.
bool CommaFieldsHoldBlanks(const std::vector<std::string_view>& lines) {
  FieldSplitter split;
  for (const std::string_view line : lines) {
    split.Split(line, ImportSeparator::kComma);
    for (std::size_t k = 0; k < split.fields.size(); ++k)
      if (!split.quoted[k] && split.fields[k].find_first_of(" \t") != std::string_view::npos) return true;
  }
  return false;
}

// The first separator that every line holds: tab, semicolon, comma; else
// blanks. Commas inside blank-separated columns are decimal commas.
ImportSeparator DetectSeparator(const std::vector<std::string_view>& lines) {
  for (const ImportSeparator s :
       {ImportSeparator::kTab, ImportSeparator::kSemicolon, ImportSeparator::kComma}) {
    const char c = SeparatorChar(s);
    if (!std::all_of(lines.begin(), lines.end(),
                     [c](std::string_view l) { return CountOutsideQuotes(l, c) > 0; }))
      continue;
    if (s == ImportSeparator::kComma && CommaFieldsHoldBlanks(lines) && BlankTable(lines)) break;
    return s;
  }
  return ImportSeparator::kBlanks;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A field of digits with one comma between them ("-1,5").
bool HasDecimalComma(std::string_view f) {
  const std::size_t comma = f.find(',');
  if (comma == std::string_view::npos || comma == 0 || comma + 1 >= f.size()) return false;
  if (f.find(',', comma + 1) != std::string_view::npos) return false;
  return IsDigit(f[comma - 1]) && IsDigit(f[comma + 1]);
}

// True when no field is a number or date and at least one is text.
bool IsHeaderLine(FieldSplitter& split, std::string_view line, const ImportSettings& s) {
  split.Split(line, s.separator);
  bool text = false;
  for (const std::string_view f : split.fields) {
    double v = 0;
    const CellKind kind = CellValue(f, s.decimalComma, v);
    if (kind == CellKind::kValue) return false;
    text |= kind == CellKind::kNotNumber;
  }
  return text;
}

}  // namespace

ImportSettings ImportDetect(std::string_view image) {
  ImportSettings s;
  image = WithoutByteOrderMark(image);
  const std::vector<std::string_view> lines = DetectLines(image);
  if (lines.empty()) return s;
  s.separator = DetectSeparator(lines);
  FieldSplitter split;
  if (s.separator != ImportSeparator::kComma) {
    bool comma = false, point = false;
    for (const std::string_view line : lines) {
      split.Split(line, s.separator);
      for (const std::string_view f : split.fields) {
        comma |= HasDecimalComma(Trim(f));
        double v = 0;
        point |= f.find('.') != std::string_view::npos && NumberValue(Trim(f), false, v);
      }
    }
    s.decimalComma = comma && !point;
  }
  s.header = IsHeaderLine(split, lines.front(), s);
  std::size_t widest = 0;
  for (std::size_t i = s.header ? 1 : 0; i < lines.size(); ++i) {
    split.Split(lines[i], s.separator);
    widest = std::max(widest, split.fields.size());
  }
  if (widest == 0 && s.header) {  // a header alone: its width
    split.Split(lines.front(), s.separator);
    widest = split.fields.size();
  }
  s.x = widest == 1 ? ImportX::kRowNumber : ImportX::kFirstColumn;
  return s;
}

// ---------------------------------------------------------------------------
// Pieces
// ---------------------------------------------------------------------------
namespace {

// What one kind of notice found in a piece, its line counted in the piece.
struct NoticeTally {
  long count = 0;
  unsigned long firstLine = 0;  // from 1 within the piece; 0 while none
  std::string example;
  void Note(unsigned long line, std::string_view text = {}) {
    if (count++ == 0) {
      firstLine = line;
      example.assign(text);
    }
  }
};

constexpr int kNoticeKinds = 3;  // ImportNoticeKind's entries

// The columns of a piece of whole lines: column 0 is x (unused with the
// row number), column c > 0 series c; all of `rows` length.
struct PieceColumns {
  std::vector<double> columns[kMaxColumns];
  int width = 0;  // columns in use
  std::size_t rows = 0;
  std::size_t dates = 0;    // rows whose x was a date
  unsigned long lines = 0;  // line ends in the piece
  NoticeTally notices[kNoticeKinds];
};

// Widens the piece to `width` columns, the new ones gaps in earlier rows.
void Widen(PieceColumns& piece, int width) {
  for (int c = piece.width; c < width; ++c) piece.columns[c].assign(piece.rows, kGap);
  piece.width = width;
}

void ParsePiece(std::string_view text, const ImportSettings& s, PieceColumns& piece) {
  FieldSplitter split;
  LineWalker walker{text};
  std::string_view line;
  const bool xColumn = s.x == ImportX::kFirstColumn;
  NoticeTally& notNumber = piece.notices[static_cast<int>(ImportNoticeKind::kNotNumber)];
  NoticeTally& extra = piece.notices[static_cast<int>(ImportNoticeKind::kExtraColumns)];
  NoticeTally& noX = piece.notices[static_cast<int>(ImportNoticeKind::kNoX)];
  unsigned long lineNumber = 0;
  while (walker.Next(line)) {
    ++lineNumber;
    if (IsSkippedLine(line)) continue;
    split.Split(line, s.separator);
    const std::vector<std::string_view>& f = split.fields;
    if (f.empty()) continue;
    double x = 0;
    std::size_t first = 0;  // the field of series 1
    if (xColumn) {
      bool date = false;
      const CellKind kind = CellValue(f[0], s.decimalComma, x, &date);
      if (kind != CellKind::kValue) {
        noX.Note(lineNumber, Trim(f[0]));
        continue;
      }
      if (date) ++piece.dates;
      first = 1;
    }
    const std::size_t kept = std::min(f.size() - first, std::size_t{kImportMaxSeries});
    if (f.size() - first > kept) extra.Note(lineNumber);
    Widen(piece, std::max(piece.width, static_cast<int>(kept) + 1));
    piece.columns[0].push_back(x);
    for (std::size_t k = 0; k < kept; ++k) {
      double v = 0;
      if (CellValue(f[first + k], s.decimalComma, v) == CellKind::kNotNumber)
        notNumber.Note(lineNumber, Trim(f[first + k]));
      piece.columns[k + 1].push_back(v);
    }
    for (int c = static_cast<int>(kept) + 1; c < piece.width; ++c) piece.columns[c].push_back(kGap);
    ++piece.rows;
  }
  piece.lines = static_cast<unsigned long>(std::count(text.begin(), text.end(), '\n'));
}

// The text cut into at most `n` pieces of whole lines, at line feeds
// only: the import's lines end there.
std::vector<std::string_view> SplitPieces(std::string_view text, std::size_t n) {
  std::vector<std::string_view> pieces;
  for (const LinePiece& piece :
       SplitAtLineEnds(reinterpret_cast<const unsigned char*>(text.data()), text.size(), n, "\n"))
    pieces.push_back(text.substr(piece.begin, piece.end - piece.begin));
  return pieces;
}

// The header's names: x's and the series'.
void TakeNames(FieldSplitter& split, std::string_view line, const ImportSettings& s, ImportResult& result) {
  split.Split(line, s.separator);
  std::size_t first = 0;
  if (s.x == ImportX::kFirstColumn && !split.fields.empty()) {
    result.xName = std::string(Trim(split.fields[0]));
    first = 1;
  }
  for (std::size_t k = first; k < split.fields.size() && result.names.size() < kImportMaxSeries; ++k)
    result.names.emplace_back(Trim(split.fields[k]));
}

// The notices of the pieces in file order, their lines counted from the
// file's first line; `lineBase` is the line ends before each piece.
void JoinNotices(const std::vector<PieceColumns>& pieces, const std::vector<unsigned long>& lineBase,
                 ImportResult& result) {
  for (int kind = 0; kind < kNoticeKinds; ++kind) {
    ImportNotice notice{static_cast<ImportNoticeKind>(kind), 0, 0, {}};
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      const NoticeTally& t = pieces[p].notices[kind];
      if (t.count == 0) continue;
      if (notice.count == 0) {
        notice.firstLine = lineBase[p] + t.firstLine;
        notice.example = t.example;
      }
      notice.count += t.count;
    }
    if (notice.count > 0) result.notices.push_back(notice);
  }
}

// The last columns that hold no value anywhere and have no name (a
// separator at every line's end) are no series.
int DropEmptyTrailingColumns(const std::vector<PieceColumns>& pieces, int width, const ImportResult& result) {
  while (width > 1) {
    const int c = width - 1;
    if (static_cast<std::size_t>(c - 1) < result.names.size() && !result.names[c - 1].empty()) break;
    bool any = false;
    for (const PieceColumns& p : pieces)
      if (c < p.width)
        any |= std::any_of(p.columns[c].begin(), p.columns[c].end(), [](double v) { return !std::isnan(v); });
    if (any) break;
    --width;
  }
  return width;
}

}  // namespace

ImportResult ImportParseInPieces(std::string_view image, const ImportSettings& settings,
                                 std::size_t pieceCount) {
  ImportResult result;
  if (!image.empty() && image.back() == '\x1A') image.remove_suffix(1);  // a Ctrl-Z that ends the file
  image = WithoutByteOrderMark(image);
  // The header: the first line that is no comment.
  unsigned long headerLines = 0;  // line ends up to and including the header
  std::string_view body = image;
  if (settings.header) {
    LineWalker walker{image};
    std::string_view line;
    while (walker.Next(line)) {
      ++headerLines;
      if (IsSkippedLine(line)) continue;
      FieldSplitter split;
      TakeNames(split, line, settings, result);
      body = image.substr(walker.at);
      break;
    }
  }

  std::vector<std::string_view> texts = SplitPieces(body, std::max<std::size_t>(1, pieceCount));
  if (texts.empty()) texts.push_back(body);  // RunShared runs at least job 0
  std::vector<PieceColumns> pieces(texts.size());
  RunShared(texts.size(), [&](std::size_t k) { ParsePiece(texts[k], settings, pieces[k]); });

  std::vector<unsigned long> lineBase(pieces.size());
  unsigned long lines = headerLines;
  std::size_t rows = 0;
  std::size_t dates = 0;
  int width = 1;
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    lineBase[p] = lines;
    lines += pieces[p].lines;
    rows += pieces[p].rows;
    dates += pieces[p].dates;
    width = std::max(width, pieces[p].width);
  }
  JoinNotices(pieces, lineBase, result);
  if (rows == 0) {
    result.error = "the file holds no rows of values";
    result.names.clear();  // no series to name
    return result;
  }
  width = std::max(width, std::min(static_cast<int>(result.names.size()), kImportMaxSeries) + 1);
  width = DropEmptyTrailingColumns(pieces, width, result);

  // The columns joined in piece order; a piece narrower than the file gives gaps.
  result.series.resize(static_cast<std::size_t>(width - 1));
  for (int c = 0; c < width; ++c) {
    std::vector<double>& out = c == 0 ? result.x : result.series[static_cast<std::size_t>(c - 1)];
    out.reserve(rows);
    for (const PieceColumns& p : pieces) {
      if (c < p.width)
        out.insert(out.end(), p.columns[c].begin(), p.columns[c].end());
      else
        out.insert(out.end(), p.rows, kGap);
    }
  }
  if (settings.x == ImportX::kRowNumber)
    for (std::size_t r = 0; r < rows; ++r) result.x[r] = static_cast<double>(r + 1);
  // x holds times when every row's x was a date; numbers among them stay numbers.
  result.xTimes = settings.x == ImportX::kFirstColumn && dates == rows;
  result.names.resize(result.series.size());
  return result;
}

ImportResult ImportParse(std::string_view image, const ImportSettings& settings) {
  return ImportParseInPieces(image, settings, LinePieceCount(image.size()));
}

std::string ImportNoticeText(const ImportNotice& n) {
  char text[256];
  const char* plural = n.count == 1 ? "" : "s";
  switch (n.kind) {
    case ImportNoticeKind::kNotNumber:
      std::snprintf(text, sizeof text,
                    "%ld cell%s held no number, such as \"%.40s\" on line %lu, and %s read as gaps", n.count,
                    plural, n.example.c_str(), n.firstLine, n.count == 1 ? "was" : "were");
      break;
    case ImportNoticeKind::kExtraColumns:
      std::snprintf(
          text, sizeof text,
          "%ld line%s held more than x and nine series, from line %lu; only the first nine series were kept",
          n.count, plural, n.firstLine);
      break;
    case ImportNoticeKind::kNoX:
      std::snprintf(text, sizeof text, "%ld row%s without an x value, from line %lu, %s dropped", n.count,
                    plural, n.firstLine, n.count == 1 ? "was" : "were");
      break;
  }
  return text;
}
