// libFuzzer target: each input is a file image for the import parser, read
// with the settings ImportDetect finds and with settings picked from the
// input's first byte.
//
// What must hold on every input, checked with a trap:
//  - x and every series have one length, and there are names for every series;
//  - at most nine series, and x is never NaN;
//  - a cut into any number of pieces gives the serial answer, bit for bit;
//  - an error comes with no rows, and rows come with no error.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "files/import.h"

namespace {

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckOne(std::string_view image, const ImportSettings& s, std::size_t pieces) {
  const ImportResult serial = ImportParseInPieces(image, s, 1);
  Check(serial.error.empty() != serial.x.empty());
  Check(serial.series.size() <= kImportMaxSeries && serial.names.size() == serial.series.size());
  for (const std::vector<double>& column : serial.series) Check(column.size() == serial.x.size());
  for (const double x : serial.x) Check(x == x);
  const ImportResult cut = ImportParseInPieces(image, s, pieces);
  Check(SameBits(cut.x, serial.x) && cut.series.size() == serial.series.size() && cut.names == serial.names);
  for (std::size_t k = 0; k < cut.series.size(); ++k) Check(SameBits(cut.series[k], serial.series[k]));
  Check(cut.notices.size() == serial.notices.size());
  for (std::size_t k = 0; k < cut.notices.size(); ++k)
    Check(cut.notices[k].count == serial.notices[k].count &&
          cut.notices[k].firstLine == serial.notices[k].firstLine &&
          cut.notices[k].example == serial.notices[k].example);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::string_view image(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t pieces = 2 + pick % 7;
  CheckOne(image, ImportDetect(image), pieces);
  ImportSettings s;
  s.separator = static_cast<ImportSeparator>(pick & 3);
  s.decimalComma = (pick & 4) != 0;
  s.header = (pick & 8) != 0;
  s.x = (pick & 16) != 0 ? ImportX::kRowNumber : ImportX::kFirstColumn;
  CheckOne(image, s, pieces);
  return 0;
}
