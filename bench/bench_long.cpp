// Long files: a generated file of 5,000,000 rows of x and two series (about
// 150 MB), mapped and parsed into columns on all cores, beside the floor
// (mapping it and converting every token with std::from_chars on all
// cores, nothing kept) and the same on one thread; then the rows formatted
// as Save writes them, to /dev/null and through the safe replacement.
//
// TESSARY_BENCH_LONG_FILE names the file to keep, so that other programs can
// read the same file; one that exists already is read as it is.
// TESSARY_BENCH_LONG_ROWS changes the rows of the file written, and
// TESSARY_BENCH_LONG_SERIES=1 writes x and one series.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/line_pieces.h"
#include "files/parallel_format.h"
#include "files/parallel_parse.h"
#include "platform/graphics/parallel.h"
#include "platform/os/file_replace.h"

namespace {

const char* KeptFile() { return std::getenv("TESSARY_BENCH_LONG_FILE"); }

std::size_t Rows() {
  const char* rows = std::getenv("TESSARY_BENCH_LONG_ROWS");
  return rows != nullptr ? std::strtoul(rows, nullptr, 10) : 5000000;
}

// Writes the file once per run: x in steps of a millisecond, a noisy sine
// and a cosine ten times larger, six decimals each.
const std::string& LongFile() {
  static const std::string path = [] {
    std::string name;
    if (KeptFile() != nullptr) {
      name = KeptFile();
      std::error_code missing;
      const auto size = std::filesystem::file_size(name, missing);
      if (!missing && size > 0) return name;
    } else {
      name = (std::filesystem::temp_directory_path() / "tessary-bench-long-XXXXXX").string();
      const int fd = mkstemp(name.data());
      if (fd >= 0) close(fd);
    }
    std::FILE* out = std::fopen(name.c_str(), "w");
    if (out == nullptr) return name;
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 0.05);
    const std::size_t rows = Rows();
    const char* series = std::getenv("TESSARY_BENCH_LONG_SERIES");
    const bool one = series != nullptr && std::strcmp(series, "1") == 0;
    for (std::size_t r = 0; r < rows; ++r) {
      const double x = static_cast<double>(r) / 1000.0;
      if (one)
        std::fprintf(out, "%.5f %.6f\n", x, std::sin(x) + noise(random));
      else
        std::fprintf(out, "%.5f %.6f %.6f\n", x, std::sin(x) + noise(random), 10.0 * std::cos(x));
    }
    std::fclose(out);
    return name;
  }();
  return path;
}

// The file mapped for reading, unmapped when it goes.
struct Mapping {
  explicit Mapping(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) return;
    size = static_cast<std::size_t>(info.st_size);
    void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (at != MAP_FAILED) bytes = static_cast<const unsigned char*>(at);
  }
  ~Mapping() {
    if (bytes != nullptr) munmap(const_cast<unsigned char*>(bytes), size);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
};

void SetFileCounters(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Map and parse into columns, and free them.
void BM_LongParse(benchmark::State& state) {
  const std::string& path = LongFile();
  ParseOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  std::size_t size = 0, held = 0;
  for (auto _ : state) {
    const Mapping file(path);
    size = file.size;
    const ParseResult result = ParseImage(file.bytes, file.size, options);
    if (result.status != ParseStatus::Done) state.SkipWithError("the parse failed");
    held = ParsedRowsBytes(result.data.rows, result.data.columns);
    benchmark::DoNotOptimize(result.data.cells.data());
  }
  SetFileCounters(state, size);
  state.counters["columns_MB"] = static_cast<double>(held) / 1e6;
}
BENCHMARK(BM_LongParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: map, and convert every token of every line with from_chars on
// all cores, keeping nothing but a sum.
double FloorPiece(const unsigned char* p, const unsigned char* end) {
  double sum = 0.0;
  const char* at = reinterpret_cast<const char*>(p);
  const char* last = reinterpret_cast<const char*>(end);
  while (at != last) {
    if (*at == ' ' || *at == '\n') {
      ++at;
      continue;
    }
    double value = 0.0;
    const auto [stop, error] = std::from_chars(at, last, value);
    sum += value;
    at = error == std::errc() ? stop : at + 1;
  }
  return sum;
}

void BM_LongParseFloor(benchmark::State& state) {
  const std::string& path = LongFile();
  const unsigned threads = state.range(0) != 0 ? static_cast<unsigned>(state.range(0))
                                               : std::max(1u, std::thread::hardware_concurrency());
  std::size_t size = 0;
  for (auto _ : state) {
    const Mapping file(path);
    size = file.size;
    const std::vector<LinePiece> pieces = SplitAtLineEnds(file.bytes, file.size, 4 * std::size_t{threads});
    std::atomic<std::size_t> next{0};
    std::vector<double> sums(threads);
    RunShared(std::min<std::size_t>(threads, pieces.size()), [&](std::size_t t) {
      for (std::size_t k; (k = next.fetch_add(1)) < pieces.size();)
        sums[t] += FloorPiece(file.bytes + pieces[k].begin, file.bytes + pieces[k].end);
    });
    benchmark::DoNotOptimize(sums.data());
  }
  SetFileCounters(state, size);
}
BENCHMARK(BM_LongParseFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows of the file, parsed once.
const ParsedRows& LongRows() {
  static const ParsedRows rows = [] {
    const Mapping file(LongFile());
    return ParseImage(file.bytes, file.size).data;
  }();
  return rows;
}

FormatRowsView ViewOf(const ParsedRows& rows) {
  FormatRowsView view;
  for (int k = 0; k < rows.columns; ++k) view.cells[k] = rows.cells[static_cast<std::size_t>(k)].data();
  view.columns = rows.columns;
  view.valueCounts = rows.valueCounts.data();
  view.rows = rows.rows;
  return view;
}

// Formatting alone: the text goes to /dev/null.
void BM_LongFormat(benchmark::State& state) {
  const FormatRowsView view = ViewOf(LongRows());
  FormatOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state)
    if (FormatRowsToFd(view, fd, options) != 0) state.SkipWithError("the write failed");
  close(fd);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(view.rows));
}
BENCHMARK(BM_LongFormat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Save's whole write: a temporary file beside the target, flushed to the
// disk and renamed over it.
void BM_LongSave(benchmark::State& state) {
  const FormatRowsView view = ViewOf(LongRows());
  const std::string target = LongFile() + ".saved";
  for (auto _ : state)
    if (ReplaceFileContents(target.c_str(), [&](int fd) { return FormatRowsToFd(view, fd); }) != 0)
      state.SkipWithError("the save failed");
  std::error_code ignored;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(target, ignored)) / 1e6;
  std::filesystem::remove(target, ignored);
}
BENCHMARK(BM_LongSave)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (KeptFile() == nullptr) std::filesystem::remove(LongFile());
  return 0;
}
