// The import parser on a long CSV held in memory: 2 million rows of a
// date, two numbers and a gap now and then (about 80 MB), parsed serially
// and in the pieces ImportParse chooses; and ImportDetect on its start.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "files/import.h"

namespace {

constexpr int kRows = 2'000'000;

// Built on the first call and kept for the whole run, so the benchmarks share one text. The fixed
// seed repeats the same numbers.
const std::string& LongCsv() {
  static const std::string text = [] {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> y(-500.0, 500.0);
    std::string t = "# a long recording\ntime,pressure,temperature\n";
    // A row takes at most 42 bytes (19 of date, 11 and 9 of numbers, three separators), so 44 a
    // row also covers the header and the string never regrows.
    t.reserve(static_cast<std::size_t>(kRows) * 44);
    char line[96];
    for (int r = 0; r < kRows; ++r) {
      // Rows are one second apart: r = 90000 gives s = 3600 and day 2, so 2024-03-02T01:00:00.
      const int s = r % 86400;
      // Rows 999, 1999 and so on leave the pressure field empty.
      if (r % 1000 == 999)
        std::snprintf(line, sizeof line, "2024-03-%02dT%02d:%02d:%02d,,%.4f\n", 1 + r / 86400 % 28, s / 3600,
                      s / 60 % 60, s % 60, y(random));
      else
        std::snprintf(line, sizeof line, "2024-03-%02dT%02d:%02d:%02d,%.6f,%.4f\n", 1 + r / 86400 % 28,
                      s / 3600, s / 60 % 60, s % 60, y(random), y(random));
      t += line;
    }
    return t;
  }();
  return text;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(LongCsv().size()));
}

// Text and settings are made before the loop, which keeps both out of the timing.
void BM_ImportSerial(benchmark::State& state) {
  const std::string& text = LongCsv();
  const ImportSettings s = ImportDetect(text);
  for (auto _ : state) benchmark::DoNotOptimize(ImportParseInPieces(text, s, 1).x.data());
  SetBytes(state);
}
BENCHMARK(BM_ImportSerial)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportParallel(benchmark::State& state) {
  const std::string& text = LongCsv();
  const ImportSettings s = ImportDetect(text);
  for (auto _ : state) benchmark::DoNotOptimize(ImportParse(text, s).x.data());
  SetBytes(state);
}
// Wall time, since the main thread's CPU time would miss work done on other threads.
BENCHMARK(BM_ImportParallel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportDetect(benchmark::State& state) {
  const std::string& text = LongCsv();
  for (auto _ : state) benchmark::DoNotOptimize(ImportDetect(text));
}
BENCHMARK(BM_ImportDetect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
