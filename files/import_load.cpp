// A file read through the import parser into the shared tables.
#include "files/import_load.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "data/messages.h"
#include "data/series_names.h"
#include "data/shared.h"
#include "files/file_dialogs.h"
#include "files/normalise.h"
#include "files/reader.h"
#include "files/recent_files.h"
#include "platform/core/message_box.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/os/file_replace.h"

namespace {

// The settings of the files imported last, newest first, kept between runs
// in the recent list's folder: "SEPARATOR DECIMAL HEADER X<tab>PATH" a line
// (c, s, t or b; 0 or 1; 0 or 1; f or r).
constexpr std::size_t kKeptImports = 16;
using Kept = std::pair<std::string, ImportSettings>;
std::vector<Kept> KeptSettings;

constexpr char kSeparatorCodes[] = {'c', 's', 't', 'b'};  // ImportSeparator's order

std::string KeptFile() {
  const std::string recent = RecentListFile();
  return recent.empty() ? recent : recent.substr(0, recent.rfind('/')) + "/imports";
}

std::string KeptLine(const Kept& k) {
  const ImportSettings& s = k.second;
  std::string line = {kSeparatorCodes[static_cast<int>(s.separator)],
                      ' ',
                      s.decimalComma ? '1' : '0',
                      ' ',
                      s.header ? '1' : '0',
                      ' ',
                      s.x == ImportX::kRowNumber ? 'r' : 'f',
                      '\t'};
  return line + k.first + "\n";
}

// One line of the file; false when it is none.
bool ParseKeptLine(const std::string& line, Kept& k) {
  if (line.size() < 9 || line[1] != ' ' || line[3] != ' ' || line[5] != ' ' || line[7] != '\t' ||
      line[8] != '/')
    return false;
  const char* code = std::find(std::begin(kSeparatorCodes), std::end(kSeparatorCodes), line[0]);
  if (code == std::end(kSeparatorCodes)) return false;
  k.second.separator = static_cast<ImportSeparator>(code - std::begin(kSeparatorCodes));
  k.second.decimalComma = line[2] == '1';
  k.second.header = line[4] == '1';
  k.second.x = line[6] == 'r' ? ImportX::kRowNumber : ImportX::kFirstColumn;
  k.first = line.substr(8);
  return true;
}

// Writes the list; a write that fails keeps it in memory for this run.
void WriteKept() {
  const std::string file = KeptFile();
  if (file.empty()) return;
  // The folder may not exist yet (a first run); it is made private, as the
  // recent list's is.
  const std::string folder = file.substr(0, file.rfind('/'));
  for (std::size_t at = 1; at <= folder.size(); ++at)
    if (at == folder.size() || folder[at] == '/') mkdir(folder.substr(0, at).c_str(), 0700);
  std::string text;
  for (const Kept& k : KeptSettings) text += KeptLine(k);
  ReplaceFileContents(file.c_str(), [&text](int fd) { return WriteAll(fd, text.data(), text.size()); });
}

std::vector<Kept>::iterator FindKept(const char* path) {
  return std::find_if(KeptSettings.begin(), KeptSettings.end(),
                      [path](const Kept& k) { return k.first == path; });
}

// Keeps `settings` for `path`, first; the file is written only on a change,
// not on every reload of a watched file.
void Keep(const char* path, const ImportSettings& settings) {
  auto at = FindKept(path);
  if (at == KeptSettings.begin() && at != KeptSettings.end() && at->second == settings) return;
  if (at != KeptSettings.end()) KeptSettings.erase(at);
  if (std::strchr(path, '\n') != nullptr || path[0] != '/') return;  // a line is a path
  KeptSettings.insert(KeptSettings.begin(), {path, settings});
  if (KeptSettings.size() > kKeptImports) KeptSettings.resize(kKeptImports);
  WriteKept();
}
std::string ShownNotice;  // the last load's notice in the status bar, if any

constexpr const char* kImportHint = "; File > Import reads headers, comments and gaps";

}  // namespace

std::optional<std::string> ImportReadImage(const char* path, std::string& image, std::size_t maxBytes) {
  unsigned long long size = 0;
  const char* cause = nullptr;
  const FileDescriptor fd = ReaderOpenRegularFile(path, size, cause);
  if (!fd.Valid())
    return std::string("Unable to open selected file") + (cause != nullptr ? ". " : "") +
           (cause != nullptr ? cause : "");
  image.clear();
  try {
    image.resize(static_cast<std::size_t>(std::min<unsigned long long>(size, maxBytes)));
  } catch (const std::bad_alloc&) {
    return "Not enough memory to read the file";
  }
  std::size_t used = 0;
  while (used < image.size()) {
    const ssize_t r = read(fd.Get(), image.data() + used, image.size() - used);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return std::string("Unable to read the file: ") + std::strerror(errno);
    if (r == 0) break;  // the file shrank since it was opened
    used += static_cast<std::size_t>(r);
  }
  image.resize(used);
  return std::nullopt;
}

ImportResult ImportFile(const char* path, const ImportSettings* settings, ImportSettings& used) {
  std::string image;
  if (std::optional<std::string> failure = ImportReadImage(path, image)) {
    ImportResult result;
    result.error = failure;
    return result;
  }
  used = settings != nullptr ? *settings : ImportDetect(image);
  return ImportParse(image, used);
}

void ImportCommitLocked(const ImportResult& r) {
  const std::size_t n = r.x.size();
  const int rows = static_cast<int>(n);
  const int series = static_cast<int>(std::min(r.series.size(), static_cast<std::size_t>(kMaxSeries)));
  auto column = [&r](int k) -> const std::vector<double>& {
    return k == 0 ? r.x : r.series[static_cast<std::size_t>(k - 1)];
  };
  if (n <= static_cast<std::size_t>(kMaxRows)) {
    // A short file goes into the table as it is, the cells behind its rows kept.
    DataTable.ShrinkTo(kMaxRows);
    for (int k = 0; k <= series; ++k) std::copy_n(column(k).begin(), n, DataTable[k]);
  } else {
    // A long file's columns become the table, only those it uses.
    auto block = std::make_shared<DataBlock>();
    block->rows = n;
    for (int k = 0; k <= std::max(series, 1); ++k) {
      if (k <= series)
        block->columns[k].assign(column(k).begin(), column(k).end());
      else
        block->columns[k].assign(n, MissingValue());
    }
    DataTable.Adopt(std::move(block));
  }
  RowValueCounts.Reserve(n);
  std::fill_n(RowValueCounts.Data(), n, series + 1);
  RowCount = rows;
  SeriesCount = series;
  ClearSeriesNamesLocked();
  for (int s = 0; s < series && static_cast<std::size_t>(s) < r.names.size(); ++s)
    std::snprintf(SeriesNames[s], kSeriesNameChars, "%s", r.names[static_cast<std::size_t>(s)].c_str());
  XHoldsTimes = r.xTimes ? 1 : 0;
  ResetViewLocked();
  Transformed = 0;
  PointCount = RowCount;
  NormaliseRowsLocked();
}

bool LoadPathImported(const char* path, const ImportSettings& settings, LoadMode mode) {
  char chosen[CCHMAXPATH];
  std::snprintf(chosen, sizeof chosen, "%s", path);  // path may be LastLoadedPath itself
  // A path too long to keep is refused by the read, with its reason.
  const bool fits = std::strlen(path) < sizeof chosen;
  if (fits) RememberOpenPath(chosen);
  ImportSettings used = settings;
  const ImportResult result = ImportFile(fits ? chosen : path, &settings, used);
  const bool loaded = !result.error;
  if (loaded) {
    {
      std::lock_guard<std::mutex> guard(SharedDataLock);
      ImportCommitLocked(result);
    }
    Keep(chosen, used);
    ShowLoadedFile(chosen);
    WinSendMsg(App.ClientWindow, UM_PLOTCHANGED, MPFROMLONG(TRUE), nullptr);
    ShowLoadNotice(result.notices.empty() ? std::string() : ImportNoticeText(result.notices.front()));
  } else if (mode == LoadMode::kWatched) {
    ShowNotReloaded(result.error->c_str());
  } else {
    const std::string& why = *result.error;
    char text[CCHMAXPATH + 256];
    std::snprintf(text, sizeof text, "Unable to import %s: %s%s The data were not changed.", chosen,
                  why.c_str(), !why.empty() && why.back() == '.' ? "" : ".");
    WinMessageBox(HWND_DESKTOP, App.ClientWindow, text, "Error", 0, MB_OK | MB_ICONHAND);
    SetWatchingFile(WatchingFile());  // F5 sets the watch again even when the read failed, as Open's does
  }
  WinPostQueueMsg(App.RenderQueue.load(), UM_REDRAW, nullptr, nullptr);
  return loaded;
}

void ImportSettingsRead() {
  KeptSettings.clear();
  const std::string file = KeptFile();
  if (file.empty()) return;
  std::ifstream in(file);
  std::string line;
  Kept k;
  while (KeptSettings.size() < kKeptImports && std::getline(in, line))
    if (ParseKeptLine(line, k) && FindKept(k.first.c_str()) == KeptSettings.end()) KeptSettings.push_back(k);
}

const ImportSettings* ImportSettingsOf(const char* path) {
  const auto kept = FindKept(path);
  return kept == KeptSettings.end() ? nullptr : &kept->second;
}

void ImportForget(const char* path) {
  const auto kept = FindKept(path);
  if (kept == KeptSettings.end()) return;
  KeptSettings.erase(kept);
  WriteKept();
}

bool LoadPathAsBefore(const char* path, LoadMode mode) {
  if (const ImportSettings* kept = ImportSettingsOf(path)) {
    const ImportSettings settings = *kept;
    return LoadPathImported(path, settings, mode);
  }
  return LoadPathAsOpen(path, mode);
}

std::string OpenNoticeText(const ReaderNotices& n) {
  // The kind whose first line comes first in the file.
  unsigned long first = 0;
  std::string text;
  char line[kTokenChars + 160];
  auto offer = [&](unsigned long at, const char* what) {
    if (at == 0 || (first != 0 && at >= first)) return;
    first = at;
    text = what;
  };
  if (n.noNumber.count > 0) {
    std::snprintf(line, sizeof line, "Line %lu holds no number and was read as a row of zeros",
                  n.noNumber.lines[0]);
    offer(n.noNumber.lines[0], line);
  }
  if (n.partlyNumber.count > 0) {
    std::snprintf(line, sizeof line, "Line %lu holds \"%.40s\", read as its leading number or 0",
                  n.partlyNumber.lines[0], n.firstPartToken);
    offer(n.partlyNumber.lines[0], line);
  }
  if (n.lastValues > 0) {
    std::snprintf(line, sizeof line,
                  "Line %lu holds %d values and the line before it %d, so the file gives %d series",
                  n.lastLine, n.lastValues, n.previousValues, n.lastValues - 1);
    offer(n.lastLine, line);
  }
  return text.empty() ? text : text + kImportHint;
}

void ShowLoadNotice(const std::string& text) {
  HWND bar = WinWindowFromID(App.FrameWindow, FID_STATUSBAR);
  if (bar == nullptr) return;
  if (text.empty()) {
    // Only a notice still shown goes; a readout that replaced it stays.
    char shown[kTokenChars + 256] = "";
    WinQueryWindowText(bar, sizeof shown, shown);
    if (!ShownNotice.empty() && ShownNotice == shown) WinSetWindowText(bar, "");
    ShownNotice.clear();
    return;
  }
  ShownNotice = text;
  WinSetWindowText(bar, text.c_str());
}
