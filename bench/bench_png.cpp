// PNG encoding of a plot as tessary-plot draws it: nine series of 4097 rows
// (slow sines with a little noise, and pure noise) with axes and labels at
// 1280 x 960, by the current writer and by the one it replaced. The byte
// count of each file is reported as a counter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "bench/png_before.h"
#include "data/shared.h"
#include "platform/core/presentation_space.h"
#include "platform/core/window.h"
#include "platform/graphics/png_encoder.h"
#include "render/draw_plot.h"

namespace {

// The raster of one drawing pass over the chosen series.
PsImage DrawnPlot(bool noisy) {
  ResetSharedState();
  LoadDefaultDataSet();  // the default colours
  const HAB hab = WinInitialize(0);
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    RowCount = PointCount = kMaxRows;
    SeriesCount = kMaxSeries;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int r = 0; r < kMaxRows; ++r) {
      DataTable[0][r] = r * 0.01;
      for (int s = 1; s <= kMaxSeries; ++s)
        DataTable[s][r] = noisy ? 2.0 * unit(random) - 1.0 : std::sin(r * 0.002 * s) + 0.2 * unit(random);
    }
    ClientWidth = 1280;
    ClientHeight = 960;
  }
  HPS hps = GpiCreateMemoryPS(1280, 960);
  TakeCharMetrics(hps);
  DrawPlot(hps);
  PsPresentPS(hps);
  PsImage image = PsLastImage(hps);
  WinReleasePS(hps);
  WinTerminate(hab);
  return image;
}

// The writer's file, empty when it could make none.
std::string EncodeNow(const std::vector<std::uint32_t>& pixels, int width, int height) {
  return EncodePng(pixels, width, height).value_or(std::string());
}

template <std::string (*Encode)(const std::vector<std::uint32_t>&, int, int)>
void Run(benchmark::State& state) {
  const PsImage image = DrawnPlot(state.range(0) != 0);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string png = Encode(image.pixels, image.width, image.height);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_EncodePng(benchmark::State& state) { Run<EncodeNow>(state); }
void BM_EncodePngBefore(benchmark::State& state) { Run<EncodePngBefore>(state); }

// Argument 0: sines with a little noise; 1: pure noise.
void Plots(benchmark::internal::Benchmark* b) { b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond); }

}  // namespace

BENCHMARK(BM_EncodePng)->Apply(Plots);
BENCHMARK(BM_EncodePngBefore)->Apply(Plots);
BENCHMARK_MAIN();
