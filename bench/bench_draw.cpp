// A full drawing pass: snapshot, DrawPlot and rasterisation, nine series of
// 4097 rows, noisy and smooth, at two window sizes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "data/shared.h"
#include "platform/presentation_space.h"
#include "render/draw_plot.h"

namespace {

void FillSeries(bool noisy) {
  ResetSharedState();
  RowCount = PointCount = kMaxRows;
  SeriesCount = kMaxSeries;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  for (int r = 0; r < kMaxRows; ++r) {
    DataTable[0][r] = r * 0.01;
    for (int s = 1; s <= kMaxSeries; ++s)
      DataTable[s][r] = noisy ? noise(random) : std::sin(r * 0.002 * s);
  }
  for (int i = 0; i < kColumns; ++i) ColorTable[i] = i + 1;
}

void Pass(benchmark::State& state, bool noisy) {
  FillSeries(noisy);
  const auto cx = static_cast<LONG>(state.range(0));
  const auto cy = static_cast<LONG>(state.range(1));
  ClientWidth = cx;
  ClientHeight = cy;
  CharHeight = 12;
  CharWidth = 8;
  HPS hps = GpiCreateMemoryPS(cx, cy);
  for (auto _ : state) {
    DrawPlot(hps);
    WinPresentPS(hps);
    benchmark::DoNotOptimize(PsLastImage(hps).pixels.data());
  }
  WinReleasePS(hps);
}

void BM_PassNoisy(benchmark::State& state) { Pass(state, true); }
void BM_PassSmooth(benchmark::State& state) { Pass(state, false); }

}  // namespace

BENCHMARK(BM_PassNoisy)->Args({600, 400})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassSmooth)->Args({600, 400})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
