// tessary-plot: the program's reader, tools and drawing pass without a
// window. Reads and normalises a data file as File > Open does, runs the
// tools in the order given, draws the plot and writes it as PNG or SVG;
// several files are drawn one after the other with the same options.
#include <malloc.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/series_names.h"
#include "data/shared.h"
#include "files/file_commands.h"
#include "files/import_load.h"
#include "files/reader.h"
#include "files/writer.h"
#include "platform/core/end_signals.h"
#include "platform/core/file_dialog.h"
#include "platform/core/image_output.h"
#include "platform/core/message_box.h"
#include "platform/core/presentation_space.h"
#include "platform/core/window.h"
#include "platform/os/file_replace.h"
#include "platform/os/memory.h"
#include "render/draw_plot.h"
#include "render/view.h"
#include "resources/resources.h"
#include "tools/transforms.h"

namespace {

constexpr const char* kUsage =
    "usage: tessary-plot DATAFILE... [options] -o OUT.png|OUT.svg\n"
    "  --size WxH              image size in pixels (default 1280x960)\n"
    "  --ylog --scale-each-col --single-col      the Tools dialog's options\n"
    "  --deriv --integ --splines --fft --ifft    tools, applied in the order given\n"
    "  --smooth LOW HI THRESHOLD [--linear]      the frequency filter, no confirmation\n"
    "  --save DATA.txt         write the resulting data as Save Modified Data would\n"
    "  --colors G,S1,...,BG    colour indices, as the Colors menu would leave them\n"
    "  --view XMIN XMAX YMIN YMAX  the view the window shows after a zoom (y as data values)\n"
    "  --fit                   the view the window's Fit to Data gives\n"
    "  --magnitude --frequency   a spectrum's bins as magnitudes, against frequency\n"
    "                          (View > Spectrum Magnitude and View > Frequency Axis)\n"
    "  -o OUT                  the picture: PNG or SVG by the name's ending; {} in it\n"
    "                          (and in --save) stands for the data file's name without\n"
    "                          folder and extension, and is needed for several files\n"
    "  --import                read each file as File > Import would find its settings\n"
    "                          (header names, comments, separators, gaps, ISO dates)\n"
    "  --legend                the series' names in the plot's top right corner\n"
    "  --quiet                 no notices of lines read in a surprising way\n"
    "  --                      ends the options: every argument after it is a data file\n"
    "  --help                  this text\n"
    "  --version               the program's name and version\n";

// A box the window would show, on standard error.
void PrintBox(PCSZ title, PCSZ text) { std::fprintf(stderr, "tessary-plot: %s: %s\n", title, text); }

// Every box the program would show goes to standard error. The filter's
// question is answered Yes.
class StderrHost : public DialogHost {
 public:
  ULONG MessageBox(HWND, PCSZ title, PCSZ text, ULONG style) override {
    if ((style & MB_TYPEMASK) == MB_YESNO) return MBID_YES;
    PrintBox(title, text);
    return MBID_OK;
  }
  void FileDialog(HWND, FILEDLG* dlg) override { dlg->lReturn = DID_CANCEL; }
};

// The tools by option, run as the Tools dialog's buttons would run them.
struct ToolOption {
  const char* name;
  USHORT id;
};
constexpr ToolOption kToolOptions[] = {{"--deriv", IDD_DERIV},     {"--integ", IDD_INTEG},
                                       {"--splines", IDD_SPLINES}, {"--fft", IDD_FFT},
                                       {"--ifft", IDD_IFFT},       {"--smooth", IDD_SMOOTH}};

// The option of tool button `id`, when it has one.
std::optional<const char*> ToolOptionName(USHORT id) {
  for (const ToolOption& t : kToolOptions)
    if (t.id == id) return t.name;
  return std::nullopt;
}

// The button id of a tool option other than --smooth.
std::optional<USHORT> PlainToolOption(const std::string& a) {
  for (const ToolOption& t : kToolOptions)
    if (t.id != IDD_SMOOTH && a == t.name) return t.id;
  return std::nullopt;
}

struct Options {
  std::vector<std::string> inputs;  // the data files, drawn in this order
  std::string input;                // the one being drawn
  std::string output;               // with several inputs, patterns with {}
  std::string save;
  int width = 1280;
  int height = 960;
  bool ylog = false, scaleEachCol = false, singleCol = false, linear = false;
  bool quiet = false;
  bool import = false, legend = false;
  bool magnitude = false, frequency = false;
  std::vector<USHORT> steps;      // button ids of the tools, in order
  std::vector<int> smoothBounds;  // LOW, HI, THRESHOLD of each --smooth, in order
  std::vector<int> colors;
  bool fit = false;
  bool view = false;
  double viewRanges[4] = {0, 0, 0, 0};  // XMIN XMAX YMIN YMAX
  std::string viewTexts[4];             // the same, as typed
};

// What is wrong with the command line, in a sentence; nullopt when nothing is.
using Problem = std::optional<std::string>;

bool ParseInt(const char* text, int lo, int hi, int& out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// A whole argument as a finite double.
bool ParseDouble(const char* text, double& out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  out = std::strtod(text, &end);
  return *end == '\0' && std::isfinite(out);
}

bool EndsWith(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  return true;
}

// True when both paths name the same file, existing or not: x.png,
// ./x.png, d/../x.png and a link to x.png are one. A path whose folder
// cannot be resolved is refused later, when it is checked for writing.
bool SameFile(const std::string& a, const std::string& b) {
  std::string la, lb;
  if (ReplaceFileLocation(a.c_str(), la) != 0 || ReplaceFileLocation(b.c_str(), lb) != 0) return a == b;
  return la == lb;
}

// WxH into the options; what is wrong, if anything.
Problem ParseSize(const char* v, Options& o) {
  const char* x = v != nullptr ? std::strchr(v, 'x') : nullptr;
  if (x == nullptr) return "--size needs WxH";
  const std::string w(v, x);
  if (!ParseInt(w.c_str(), 1, 8192, o.width) || !ParseInt(x + 1, 1, 8192, o.height))
    return "--size needs WxH with each side from 1 to 8192";
  return {};
}

// G,S1,...,BG into the options, as the Colors menu can leave them: grid and
// series 1 to 15, the background 0 to 15 and never the grid's colour.
Problem ParseColors(const char* v, Options& o) {
  if (v == nullptr) return "--colors needs a list of colour indices";
  o.colors.clear();  // the last list given counts
  const std::string list = v;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = list.find(',', start);
    const std::string item =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    int c = 0;
    if (!ParseInt(item.c_str(), 0, 15, c)) return "--colors takes indices from 0 to 15";
    o.colors.push_back(c);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (o.colors.size() < 2 || o.colors.size() > 10)
    return "--colors takes the grid, up to eight series and the background";
  for (std::size_t k = 0; k + 1 < o.colors.size(); ++k)
    if (o.colors[k] < 1) return "--colors: the grid and the series take indices from 1 to 15";
  if (o.colors.back() == o.colors.front()) return "--colors: the background must differ from the grid";
  return {};
}

constexpr const char* kNamePlaceholder = "{}";

// The options for one input: the input itself, and the output names with
// every {} replaced by the input's base name without its extension.
Options ForInput(const Options& o, const std::string& input) {
  const std::size_t slash = input.find_last_of('/');
  std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  auto expand = [&name](std::string pattern) {
    for (std::size_t at = pattern.find(kNamePlaceholder); at != std::string::npos;
         at = pattern.find(kNamePlaceholder, at + name.size()))
      pattern.replace(at, 2, name);
    return pattern;
  };
  Options one = o;
  one.input = input;
  one.output = expand(o.output);
  one.save = expand(o.save);
  return one;
}

// A file as the checks compare it: its resolved location, or the name
// itself when its folder cannot be resolved.
std::string FileKey(const std::string& path) {
  std::string location;
  return ReplaceFileLocation(path.c_str(), location) == 0 ? location : path;
}

// With several inputs: two of them must not write one file.
Problem CheckDistinctOutputs(const Options& o) {
  std::set<std::string> written;
  for (const std::string& input : o.inputs) {
    const Options one = ForInput(o, input);
    for (const std::string* path : {&one.save, &one.output})
      if (!path->empty() && !written.insert(FileKey(*path)).second)
        return "two data files would write one file: " + *path;
  }
  return {};
}

// True when writing `output` would replace the data file `input`: one
// file (device and inode, links followed) when both exist, else one place.
bool WritesInput(const std::string& output, const std::string& input) {
  struct stat in {};
  struct stat out {};
  if (stat(input.c_str(), &in) == 0 && stat(output.c_str(), &out) == 0)
    return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
  return SameFile(output, input);
}

// No output of any data file may replace a data file, read or yet to read.
Problem CheckOutputsSpareInputs(const Options& o) {
  for (const std::string& input : o.inputs) {
    const Options one = ForInput(o, input);
    for (const auto& [option, path] : {std::pair{"--save", &one.save}, std::pair{"-o", &one.output}}) {
      if (path->empty()) continue;
      for (const std::string& read : o.inputs)
        if (WritesInput(*path, read))
          return std::string(option) + " " + *path + " would replace the data file " + read;
    }
  }
  return {};
}

// What is missing or contradictory once every argument is read.
Problem CheckComplete(const Options& o) {
  if (o.inputs.empty()) return "no data file given";
  if (o.output.empty()) return "no output given (-o OUT.png or OUT.svg)";
  if (!EndsWith(o.output, ".png") && !EndsWith(o.output, ".svg"))
    return "the output must end in .png or .svg";
  if (o.inputs.size() > 1) {
    if (o.output.find(kNamePlaceholder) == std::string::npos)
      return "-o needs {} for the name of each data file when several are given";
    if (!o.save.empty() && o.save.find(kNamePlaceholder) == std::string::npos)
      return "--save needs {} for the name of each data file when several are given";
  }
  for (const std::string& input : o.inputs) {
    const Options one = ForInput(o, input);
    if (!one.save.empty() && SameFile(one.save, one.output))
      return "--save and -o name the same file: " + one.save;
  }
  if (o.fit && o.view) return "--view and --fit exclude each other";
  if (o.view && o.ylog && !(o.viewRanges[2] > 0.0)) return "--view with --ylog needs YMIN and YMAX above 0";
  if (Problem problem = CheckOutputsSpareInputs(o)) return problem;
  return o.inputs.size() > 1 ? CheckDistinctOutputs(o) : std::nullopt;
}

// Whether `a` is one of the options, as a value that looks like one is
// taken for a forgotten value.
bool IsOptionName(const std::string& a) {
  static const char* const kNames[] = {
      "--help",   "-h",      "--version", "-o",    "--size", "--ylog",   "--scale-each-col", "--single-col",
      "--linear", "--quiet", "--save",    "--fit", "--view", "--colors", "--smooth",         "--"};
  for (const char* name : kNames)
    if (a == name) return true;
  return PlainToolOption(a).has_value();
}

// What the command line asks for instead of a run, if anything.
enum class InfoRequest { kNone, kHelp, kVersion };

// What is wrong with the command line, if anything.
Problem Parse(int argc, char** argv, Options& o, InfoRequest& info) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The value of an option; an empty one, or another option (a forgotten
    // value), counts as missing. Any other text is the value, --x.png too.
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) return nullptr;
      const char* v = argv[++i];
      return *v == '\0' || IsOptionName(v) ? nullptr : v;
    };
    if (optionsEnded) {
      o.inputs.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "--help" || a == "-h") {
      info = InfoRequest::kHelp;
    } else if (a == "--version") {
      if (info == InfoRequest::kNone) info = InfoRequest::kVersion;
    } else if (a == "-o") {
      const char* v = next();
      if (v == nullptr) return "-o needs a file name";
      o.output = v;
    } else if (a == "--size") {
      if (Problem problem = ParseSize(next(), o)) return problem;
    } else if (a == "--ylog") {
      o.ylog = true;
    } else if (a == "--scale-each-col") {
      o.scaleEachCol = true;
    } else if (a == "--single-col") {
      o.singleCol = true;
    } else if (a == "--linear") {
      o.linear = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--import") {
      o.import = true;
    } else if (a == "--legend") {
      o.legend = true;
    } else if (const std::optional<USHORT> tool = PlainToolOption(a)) {
      o.steps.push_back(*tool);
    } else if (a == "--smooth") {
      int bounds[3] = {0, 0, 0};
      if (i + 3 >= argc || !ParseInt(argv[i + 1], 0, 1 << 30, bounds[0]) ||
          !ParseInt(argv[i + 2], 0, 1 << 30, bounds[1]) || !ParseInt(argv[i + 3], 0, 1 << 30, bounds[2]))
        return "--smooth needs LOW HI THRESHOLD, whole numbers from 0";
      i += 3;
      o.smoothBounds.insert(o.smoothBounds.end(), bounds, bounds + 3);
      o.steps.push_back(IDD_SMOOTH);
    } else if (a == "--save") {
      const char* v = next();
      if (v == nullptr) return "--save needs a file name";
      o.save = v;
    } else if (a == "--fit") {
      o.fit = true;
    } else if (a == "--magnitude") {
      o.magnitude = true;
    } else if (a == "--frequency") {
      o.frequency = true;
    } else if (a == "--view") {
      // Negative values are values here, not options.
      bool good = i + 4 < argc;
      for (int k = 0; good && k < 4; ++k) {
        good = ParseDouble(argv[i + 1 + k], o.viewRanges[k]);
        o.viewTexts[k] = argv[i + 1 + k];
      }
      if (!good || !(o.viewRanges[0] < o.viewRanges[1]) || !(o.viewRanges[2] < o.viewRanges[3]))
        return "--view needs XMIN XMAX YMIN YMAX, numbers with XMIN < XMAX and YMIN < YMAX";
      i += 4;
      o.view = true;
    } else if (a == "--colors") {
      if (Problem problem = ParseColors(next(), o)) return problem;
    } else if (!a.empty() && a[0] == '-') {
      return "unknown option " + a;
    } else {
      o.inputs.push_back(a);
    }
  }
  return info != InfoRequest::kNone ? std::nullopt : CheckComplete(o);
}

// "1, 5" or "1, 5, 9, ..." when a kind has more lines than it keeps.
std::string NoticeLines(const ReaderNoticeLines& kind) {
  std::string text;
  for (int i = 0; i < kind.count && i < kNoticeLines; ++i)
    text += (i > 0 ? ", " : "") + std::to_string(kind.lines[i]);
  if (kind.count > kNoticeLines) text += ", ...";
  return text;
}

// A token as printed: bytes outside printable ASCII as \xNN, a long one
// cut after 40 characters.
std::string PrintableToken(const char* token) {
  std::string text;
  for (const char* p = token; *p != '\0'; ++p) {
    if (p - token == 40) return text + "...";
    const auto c = static_cast<unsigned char>(*p);
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
    text += c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? std::string(1, *p) : std::string(escaped);
  }
  return text;
}

// One line on standard error for each kind of surprise in the file just
// loaded; its numbers are lines of the file, blank ones counted.
void PrintLoadNotices(const std::string& path, const ReaderNotices& n) {
  const char* file = path.c_str();
  if (const int count = n.noNumber.count; count > 0)
    std::fprintf(stderr,
                 "tessary-plot: %s: %d %s held no number and %s read as %s of zeros (file %s %s; blank lines "
                 "counted)\n",
                 file, count, count == 1 ? "line" : "lines", count == 1 ? "was" : "were",
                 count == 1 ? "a row" : "rows", count == 1 ? "line" : "lines",
                 NoticeLines(n.noNumber).c_str());
  if (const int count = n.partlyNumber.count; count > 0)
    std::fprintf(stderr,
                 "tessary-plot: %s: %d %s held values that are not wholly numbers, such as \"%s\", read as "
                 "their leading number or as 0 (file %s %s; blank lines counted)\n",
                 file, count, count == 1 ? "line" : "lines", PrintableToken(n.firstPartToken).c_str(),
                 count == 1 ? "line" : "lines", NoticeLines(n.partlyNumber).c_str());
  if (n.lastValues > 0) {
    const int series = n.lastValues - 1, before = n.previousValues - 1;
    std::fprintf(
        stderr,
        "tessary-plot: %s: the last line holds %d %s and the line before it %d, so the file gives %d "
        "series, not %d (file lines %lu, %lu; blank lines counted)\n",
        file, n.lastValues, n.lastValues == 1 ? "value" : "values", n.previousValues, series, before,
        n.previousLine, n.lastLine);
  }
}

// Writes the data (with --save) and the picture all or nothing: both go to
// temporary files, or for a device or FIFO into memory, and are put in
// place only when both are complete. Devices and FIFOs are written as a
// shell's redirection would, waiting for the reader. 0 or the exit status.
int WriteOutputs(const Options& o, HPS hps) {
  for (const std::string* path : {&o.save, &o.output}) {
    if (path->empty()) continue;
    // A cheap refusal before the picture is encoded.
    const int error = ReplaceFileCheck(path->c_str());
    if (error != 0) {
      std::fprintf(stderr, "tessary-plot: unable to write %s: %s; nothing was written\n", path->c_str(),
                   std::strerror(error));
      return 1;
    }
  }

  FileReplacement data, picture;
  if (!o.save.empty()) {
    const int error = WriterPrepareTable(o.save.c_str(), data, InPlaceWrite::kWaiting);
    if (error != 0) {
      std::fprintf(stderr, "tessary-plot: unable to save the data to %s: %s; nothing was written\n",
                   o.save.c_str(), std::strerror(error));
      return 1;
    }
  }
  const int pictureError = EndsWith(o.output, ".svg")
                               ? PsPrepareSvg(hps, o.output.c_str(), picture, InPlaceWrite::kWaiting)
                               : PsPreparePng(hps, o.output.c_str(), picture, InPlaceWrite::kWaiting);
  if (pictureError != 0) {
    std::fprintf(stderr, "tessary-plot: unable to write %s: %s; nothing was written\n", o.output.c_str(),
                 std::strerror(pictureError));
    return 1;
  }

  std::size_t failed = 0;
  if (const int error = CommitReplacements({&data, &picture}, failed); error != 0) {
    if (failed == 0)
      std::fprintf(stderr, "tessary-plot: unable to save the data to %s: %s\n", o.save.c_str(),
                   std::strerror(error));
    else
      std::fprintf(stderr, "tessary-plot: unable to write %s: %s\n", o.output.c_str(), std::strerror(error));
    return 1;
  }
  return 0;
}

// The Tools dialog's options and the colours, as the user would set them.
void ApplyOptions(const Options& o) {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  ReadSingleCol = o.singleCol ? 1 : 0;
  YLog = o.ylog ? 1 : 0;
  ScaleEachCol = o.scaleEachCol ? 1 : 0;
  LinearSmoothing = o.linear ? 1 : 0;
  ShowLegend = o.legend ? 1 : 0;
  SpectrumMagnitude = o.magnitude ? 1 : 0;
  FrequencyAxis = o.frequency ? 1 : 0;
  if (!o.colors.empty()) {
    // The grid and the series given, the last entry the background.
    for (std::size_t i = 0; i + 1 < o.colors.size(); ++i) ColorTable[i] = o.colors[i];
    BackgroundColor = o.colors.back();
  }
}

// Reads the input as File > Import with the settings it finds; false when refused.
bool ImportInput(const Options& o) {
  ImportSettings used;
  const ImportResult result = ImportFile(o.input.c_str(), nullptr, used);
  if (result.error) {
    std::fprintf(stderr, "tessary-plot: %s: %s\ntessary-plot: %s was not loaded\n", o.input.c_str(),
                 result.error->c_str(), o.input.c_str());
    return false;
  }
  if (!o.quiet)
    for (const ImportNotice& notice : result.notices)
      std::fprintf(stderr, "tessary-plot: %s: %s\n", o.input.c_str(), ImportNoticeText(notice).c_str());
  std::lock_guard<std::mutex> guard(SharedDataLock);
  ImportCommitLocked(result);
  return true;
}

// Loads and normalises the input as File > Open does; false when refused.
bool LoadInput(const Options& o) {
  if (o.import) return ImportInput(o);
  const ReaderOutcome outcome = ReaderReadFile(o.input.c_str());
  if (!outcome.loaded) {
    if (outcome.error) PrintBox(outcome.error->title.c_str(), outcome.error->text.c_str());
    std::fprintf(stderr, "tessary-plot: %s was not loaded\n", o.input.c_str());
    return false;
  }
  if (!o.quiet) PrintLoadNotices(o.input, ReaderLoadNotices());
  std::lock_guard<std::mutex> guard(SharedDataLock);
  CommitLoadLocked(true);
  return true;
}

// The bounds of one --smooth, as typed into the spin buttons after any FFT
// has set their limits; false when the spin buttons would not take them.
bool SetSmoothBounds(const int* bounds) {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  // Only what the spin buttons accept after the FFT: 0..n div 2 for the
  // bands, 0..SpectrumMax + 1 for the threshold.
  if (Transformed != 0) {
    const int band = FilterBandLimit();
    const int most = FilterThresholdLimit();
    if (bounds[0] > band || bounds[1] > band || bounds[2] > most) {
      std::fprintf(stderr,
                   "tessary-plot: --smooth %d %d %d: LOW and HI must lie within 0..%d and THRESHOLD within "
                   "0..%d for this spectrum; nothing was written\n",
                   bounds[0], bounds[1], bounds[2], band, most);
      return false;
    }
  }
  LowFreq = bounds[0];
  HiFreq = bounds[1];
  Threshold = bounds[2];
  return true;
}

// The tools in the order given, as the Tools dialog's buttons run them;
// false at the first one refused.
bool RunSteps(const Options& o) {
  std::size_t nextBounds = 0;
  for (const USHORT step : o.steps) {
    if (step == IDD_SMOOTH) {
      if (!SetSmoothBounds(&o.smoothBounds[nextBounds])) return false;
      nextBounds += 3;
    }
    if (const ToolOutcome refused = RunToolSilently(step)) {
      PrintBox(refused->title, refused->text);
      std::fprintf(stderr, "tessary-plot: %s refused for %s; nothing was written\n",
                   ToolOptionName(step).value_or("a tool"), o.input.c_str());
      return false;
    }
  }
  return true;
}

// --view or --fit, as the window's commands set the view; false when the
// view asked for cannot be drawn.
bool ApplyView(const Options& o) {
  if (!o.view && !o.fit) return true;
  PlotView view = PlotFitView(PlotCurrentGeometry());
  if (o.view) {
    const double* r = o.viewRanges;
    view = PlotView{1, r[0], r[1], YLog ? std::log(r[2]) : r[2], YLog ? std::log(r[3]) : r[3], YLog};
    if (!PlotViewUsable(view)) {
      const std::string* t = o.viewTexts;
      std::fprintf(stderr, "tessary-plot: --view %s %s %s %s is too narrow or too wide to draw\n",
                   t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str());
      return false;
    }
  }
  std::lock_guard<std::mutex> guard(SharedDataLock);
  View = view;
  return true;
}

// One drawing pass on `hps`, a file presentation space of the output's
// size, then both outputs. The pass is only recorded here: the picture
// writer rasterises it as its format needs, and an SVG not at all.
int DrawAndWrite(const Options& o, HPS hps) {
  TakeCharMetrics(hps);
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    ClientWidth = o.width;
    ClientHeight = o.height;
  }
  if (!ApplyView(o)) return 1;
  DrawPlot(hps);
  PsEndPass(hps);
  return WriteOutputs(o, hps);
}

// The usage or the version on standard output: 0, or 1 with the reason
// when the text could not be written.
int PrintInfo(InfoRequest info) {
  const int written = info == InfoRequest::kHelp ? std::fputs(kUsage, stdout)
                                                 : std::fputs("tessary-plot " TESSARY_VERSION "\n", stdout);
  if (written >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "tessary-plot: unable to write to standard output: %s\n", std::strerror(errno));
  return 1;
}

int Run(const Options& o, HPS hps) {
  ApplyOptions(o);
  if (!LoadInput(o) || !RunSteps(o)) return 1;
  return DrawAndWrite(o, hps);
}

// Every input in turn, each from the state the program starts in (the
// first one is already in it); a file that fails has its message and the
// others are still drawn. 0 when every one succeeded, else 1.
int RunAll(const Options& o, HPS hps) {
  int status = 0;
  for (std::size_t i = 0; i < o.inputs.size(); ++i) {
    if (i > 0) {
      ResetSharedState();
      LoadDefaultDataSet();
    }
    if (Run(ForInput(o, o.inputs[i]), hps) != 0) status = 1;
  }
  return status;
}

// Sanitizer builds free everything before they end, so that the leak check
// sees a clean exit; other builds leave the memory to the system.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kFreeAtExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kFreeAtExit = true;
#else
constexpr bool kFreeAtExit = false;
#endif
#else
constexpr bool kFreeAtExit = false;
#endif

}  // namespace

int main(int argc, char** argv) {
  // A short run's large blocks come from the heap and stay there when
  // freed: mapping and unmapping each one, with other threads running, cost
  // more than the memory saved before the program ends.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  RegisterProgramResources();
  Options options;
  InfoRequest info = InfoRequest::kNone;
  const Problem problem = Parse(argc, argv, options, info);
  // A wrong option counts even beside --help.
  if (problem) {
    std::fprintf(stderr, "tessary-plot: %s\n%s", problem->c_str(), kUsage);
    return 2;
  }
  if (info != InfoRequest::kNone) return PrintInfo(info);

  // A reader that leaves a pipe early, or the file size limit, fails the
  // write with its reason instead of ending the program with its temporary
  // files left behind.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Ctrl+C or a kill removes the temporary files and writes nothing more.
  TsEndOnSignals();

  // The shared state starts as ResetSharedState leaves it.
  LoadDefaultDataSet();
  HAB hab = WinInitialize(0);
  StderrHost host;
  DialogHost* previous = SetDialogHost(&host);
  // An SVG needs no raster, so no memory is prepared for one. A pass has a
  // primitive for each row of each series and a few hundred more at most.
  HPS hps = EndsWith(options.output, ".svg")
                ? GpiCreateMemoryPS(options.width, options.height)
                : PsCreateFilePS(options.width, options.height, std::size_t{kMaxSeries} * kMaxRows + 512);
  const int status = RunAll(options, hps);
  if (!kFreeAtExit) {
    // Every output is complete and in place; only memory is left.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  WinReleasePS(hps);
  SetDialogHost(previous);
  ReaderReleaseImage();
  WinTerminate(hab);
  return status;
}
