// A full drawing pass: snapshot, DrawPlot and rasterisation, nine series of
// 4097 rows, noisy and smooth, at three window sizes; and the two halves of a
// pass on their own (recording the primitives, rasterising them); and a
// pass with a zoomed view, as a wheel notch asks for one. RasteriseIndexed
// is the rasterising half as tessary-plot does it for a PNG: into palette
// indexes, with no image.
#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <random>

#include "data/shared.h"
#include "platform/core/presentation_space.h"
#include "render/draw_plot.h"
#include "render/view.h"

namespace {

enum class Part { Pass, Record, Rasterise, RasteriseIndexed };

void FillSeries(bool noisy, LONG cx, LONG cy) {
  ResetSharedState();
  std::lock_guard<std::mutex> guard(SharedDataLock);
  RowCount = PointCount = kMaxRows;
  SeriesCount = kMaxSeries;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  for (int r = 0; r < kMaxRows; ++r) {
    DataTable[0][r] = r * 0.01;
    for (int s = 1; s <= kMaxSeries; ++s) DataTable[s][r] = noisy ? noise(random) : std::sin(r * 0.002 * s);
  }
  for (int i = 0; i < kColumns; ++i) ColorTable[i] = i + 1;
  ClientWidth = cx;
  ClientHeight = cy;
  CharHeight = 12;
  CharWidth = 8;
}

void Run(benchmark::State& state, bool noisy, Part part) {
  const auto cx = static_cast<LONG>(state.range(0));
  const auto cy = static_cast<LONG>(state.range(1));
  FillSeries(noisy, cx, cy);
  HPS hps = GpiCreateMemoryPS(cx, cy);
  for (auto _ : state) {
    if (part == Part::RasteriseIndexed) {
      state.PauseTiming();
      DrawPlot(hps);
      PsEndPass(hps);
      state.ResumeTiming();
      benchmark::DoNotOptimize(PsPassIndexed(hps));
      continue;
    }
    if (part == Part::Rasterise) state.PauseTiming();
    DrawPlot(hps);
    if (part == Part::Rasterise) state.ResumeTiming();
    if (part == Part::Record) state.PauseTiming();
    WinPresentPS(hps);
    if (part == Part::Record) state.ResumeTiming();
    benchmark::DoNotOptimize(PsLastImage(hps).pixels.data());
  }
  WinReleasePS(hps);
}

// A wheel notch into the middle of the plot, the view of the pass after it:
// the series are clipped at the view's edges.
void ZoomedView(benchmark::State& state, bool noisy) {
  const auto cx = static_cast<LONG>(state.range(0));
  const auto cy = static_cast<LONG>(state.range(1));
  FillSeries(noisy, cx, cy);
  const PlotGeometry g = PlotCurrentGeometry();
  const PlotFrame& f = g.frame;
  const PlotView view =
      PlotZoomView(g, 1.25, (f.x.min + f.x.max) / 2.0, (f.y.min + f.y.max) / 2.0, true, true);
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    View = view;
  }
  HPS hps = GpiCreateMemoryPS(cx, cy);
  for (auto _ : state) {
    DrawPlot(hps);
    WinPresentPS(hps);
    benchmark::DoNotOptimize(PsLastImage(hps).pixels.data());
  }
  WinReleasePS(hps);
}

void BM_PassNoisy(benchmark::State& state) { Run(state, true, Part::Pass); }
void BM_ViewPassNoisy(benchmark::State& state) { ZoomedView(state, true); }
void BM_ViewPassSmooth(benchmark::State& state) { ZoomedView(state, false); }
void BM_PassSmooth(benchmark::State& state) { Run(state, false, Part::Pass); }
void BM_RecordNoisy(benchmark::State& state) { Run(state, true, Part::Record); }
void BM_RecordSmooth(benchmark::State& state) { Run(state, false, Part::Record); }
void BM_RasteriseNoisy(benchmark::State& state) { Run(state, true, Part::Rasterise); }
void BM_RasteriseSmooth(benchmark::State& state) { Run(state, false, Part::Rasterise); }
void BM_RasteriseIndexedNoisy(benchmark::State& state) { Run(state, true, Part::RasteriseIndexed); }
void BM_RasteriseIndexedSmooth(benchmark::State& state) { Run(state, false, Part::RasteriseIndexed); }

// The three window sizes of every benchmark, timed in milliseconds.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({600, 400})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_PassNoisy)->Apply(Sizes);
BENCHMARK(BM_PassSmooth)->Apply(Sizes);
BENCHMARK(BM_ViewPassNoisy)->Apply(Sizes);
BENCHMARK(BM_ViewPassSmooth)->Apply(Sizes);
BENCHMARK(BM_RecordNoisy)->Apply(Sizes);
BENCHMARK(BM_RecordSmooth)->Apply(Sizes);
BENCHMARK(BM_RasteriseNoisy)->Apply(Sizes);
BENCHMARK(BM_RasteriseSmooth)->Apply(Sizes);
BENCHMARK(BM_RasteriseIndexedNoisy)->Apply(Sizes);
BENCHMARK(BM_RasteriseIndexedSmooth)->Apply(Sizes);
BENCHMARK_MAIN();
