// The import parser: files as other programs write them, read into x and
// up to nine series of any length.
//
// Beside the plain reader of File > Open, this is the second, explicit way
// in (File > Import..., tessary-plot --import). It understands comment
// lines, a header of series names, quoted fields, a choice of separator, a
// decimal comma, missing values and ISO 8601 dates. ImportParse is a pure
// function of the file image and the settings; ImportDetect finds the
// settings from the image's first lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How fields are separated on a line.
enum class ImportSeparator {
  kComma,      // ","
  kSemicolon,  // ";"
  kTab,        // one tab
  kBlanks,     // any run of spaces and tabs
};

// Where x comes from.
enum class ImportX {
  kFirstColumn,  // the first field of each row
  kRowNumber,    // 1, 2, 3 ... in file order; every field is a series
};

// How a file is read; found by ImportDetect, editable in the dialog.
struct ImportSettings {
  ImportSeparator separator = ImportSeparator::kBlanks;
  bool decimalComma = false;  // "1,5" is 1.5; only with another separator than the comma
  bool header = false;        // the first line that is no comment names the columns
  ImportX x = ImportX::kFirstColumn;
  bool operator==(const ImportSettings&) const = default;
};

// What the parser dropped or changed, one entry per kind.
enum class ImportNoticeKind {
  kNotNumber,     // cells that are no number, date or missing-value mark: read as gaps
  kExtraColumns,  // fields beyond x and nine series: dropped
  kNoX,           // rows whose x is missing or no number: dropped
};
struct ImportNotice {
  ImportNoticeKind kind;
  long count;               // cells or rows of this kind
  unsigned long firstLine;  // the first of them, counting every line from 1
  std::string example;      // the first cell of this kind, as read (kNotNumber)
};

// The columns of a file: x and its series, all of one length, with NaN
// where a row had no value. `names` has one entry per series (empty
// without a header); `error` says why nothing can be loaded, and is
// absent when the file gave rows.
struct ImportResult {
  std::vector<double> x;
  std::vector<std::vector<double>> series;
  std::vector<std::string> names;
  std::string xName;
  bool xTimes = false;  // every x was an ISO 8601 date or time
  std::vector<ImportNotice> notices;
  std::optional<std::string> error;
};

constexpr int kImportMaxSeries = 9;  // series an import keeps

// The settings the first lines of the image suggest.
ImportSettings ImportDetect(std::string_view image);

// Reads the image with the settings. Long images are split at line ends
// into pieces parsed in parallel, with the answer a serial read gives.
ImportResult ImportParse(std::string_view image, const ImportSettings& settings);

// The same, in `pieces` pieces (at least 1) whatever the image's size:
// for tests of the piece boundaries.
ImportResult ImportParseInPieces(std::string_view image, const ImportSettings& settings, std::size_t pieces);

// One line saying what a notice found, for stderr or the status bar.
std::string ImportNoticeText(const ImportNotice& notice);

// The seconds since 1970-01-01T00:00:00Z of an ISO 8601 date or date and
// time ("2024-03-01", "2024-03-01T12:00:00.5", "2024-03-01 12:00", a "Z"
// or "+01:00" zone); false when the text is none.
bool ImportDateValue(std::string_view text, double& seconds);

// The text of a settings' separator for the dialog and back.
const char* ImportSeparatorName(ImportSeparator separator);
