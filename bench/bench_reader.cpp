// The reader on a full file: 4097 rows of ten values (about 500 KB), read,
// parsed, committed and normalised; the parts alone; and the refusal of a
// 2 GiB file whose first line passes a limit, with the process's peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "data/shared.h"
#include "files/normalise.h"
#include "files/reader.h"

namespace {

// The file TESSARY_BENCH_READER_FILE names, kept after the run so that
// another program can read the same file; else a temporary one.
const char* KeptFile() { return std::getenv("TESSARY_BENCH_READER_FILE"); }

// Writes the file once per run: x in random order, nine series of mixed
// magnitudes and signs.
const std::string& FullFile() {
  static const std::string path = [] {
    std::string name;
    if (KeptFile() != nullptr) {
      name = KeptFile();
    } else {
      name = (std::filesystem::temp_directory_path() / "tessary-bench-XXXXXX").string();
      const int fd = mkstemp(name.data());
      if (fd >= 0) close(fd);
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<double> x(-1000.0, 1000.0), y(-5.0, 5.0);
    std::ofstream out(name, std::ios::trunc);
    char text[64];
    for (int r = 0; r < kMaxRows; ++r) {
      std::snprintf(text, sizeof text, "%.6f", x(random));
      out << text;
      for (int c = 1; c < kColumns; ++c) {
        std::snprintf(text, sizeof text, " %.6e", y(random) * (c % 3 == 0 ? 1e4 : 1.0));
        out << text;
      }
      out << '\n';
    }
    return name;
  }();
  return path;
}

void LoadAndNormalise(benchmark::State& state) {
  const std::string& path = FullFile();
  for (auto _ : state) {
    LoadDataFile(path.c_str());
    NormaliseRows();
    benchmark::DoNotOptimize(DataTable[0][0]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(LoadAndNormalise)->Unit(benchmark::kMillisecond);

void ReadAndParse(benchmark::State& state) {
  const std::string& path = FullFile();
  for (auto _ : state) benchmark::DoNotOptimize(ReaderReadFile(path.c_str()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(ReadAndParse)->Unit(benchmark::kMillisecond);

// The normalisation of the loaded, still unsorted table.
void Normalise(benchmark::State& state) {
  LoadDataFile(FullFile().c_str());
  const DataBlock saved(*DataTable.Version());
  const int rows = RowCount;
  for (auto _ : state) {
    state.PauseTiming();
    DataTable.Adopt(std::make_shared<DataBlock>(saved));
    RowCount = rows;
    state.ResumeTiming();
    NormaliseRows();
  }
}
BENCHMARK(Normalise)->Unit(benchmark::kMicrosecond);

// The normalisation of a table already in order, as a second Open with
// Cancel finds it.
void NormaliseInOrder(benchmark::State& state) {
  LoadDataFile(FullFile().c_str());
  NormaliseRows();
  for (auto _ : state) {
    NormaliseRows();
    benchmark::DoNotOptimize(DataTable[0][0]);
  }
}
BENCHMARK(NormaliseInOrder)->Unit(benchmark::kMicrosecond);

// 2 GiB, sparse: eleven values on the first line, then zero bytes.
const std::string& HugeFile() {
  static const std::string path = [] {
    std::string name = (std::filesystem::temp_directory_path() / "tessary-bench-huge-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd >= 0) {
      const char line[] = "1 2 3 4 5 6 7 8 9 10 11\n";
      if (write(fd, line, sizeof line - 1) < 0 || ftruncate(fd, off_t{1} << 31) != 0) name.clear();
      close(fd);
    }
    return name;
  }();
  return path;
}

void RefuseHugeFile(benchmark::State& state) {
  const std::string& path = HugeFile();
  for (auto _ : state) benchmark::DoNotOptimize(ReaderReadFile(path.c_str()));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(RefuseHugeFile)->Unit(benchmark::kMicrosecond);

void TokenValue(benchmark::State& state) {
  const char* tokens[] = {"-123.456789", "4.200000e+03", "0.5", "7", "-2.5e-3"};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ReaderValue(tokens[i++ % 5]));
}
BENCHMARK(TokenValue);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (KeptFile() == nullptr) std::filesystem::remove(FullFile());
  if (!HugeFile().empty()) std::filesystem::remove(HugeFile());
  return 0;
}
