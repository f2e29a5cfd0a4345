// A full drawing pass: snapshot, DrawPlot and rasterisation, nine series of
// 4097 rows, noisy and smooth, at three window sizes; and the two halves of a
// pass on their own (recording the primitives, rasterising them); and a
// pass with a zoomed view, as a wheel notch asks for one. RasteriseIndexed
// is the rasterising half as tessary-plot does it for a PNG: into palette
// indexes, with no image.
//
// Long data: passes over 5,000,000 and 10^7 rows of x and two series (noise
// on a slow sine, and a random walk) drawn from a PlotSource with its
// index, full and zoomed (a wheel notch, and a thousandth of x), and the
// index's build.
#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <random>
#include <vector>

#include "data/shared.h"
#include "platform/core/presentation_space.h"
#include "render/draw_plot.h"
#include "render/plot_index.h"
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

// ---------------------------------------------------------------------------
// Long data
// ---------------------------------------------------------------------------
struct LongData {
  std::vector<double> x, a, b;
  PlotIndex index;
  PlotSource Source(bool indexed) const {
    PlotSource s{};
    s.column[0] = x.data();
    s.column[1] = a.data();
    s.column[2] = b.data();
    for (int j = 3; j < kColumns; ++j) s.column[j] = a.data();
    s.rows = x.size();
    s.series = 2;
    s.index = indexed ? &index : nullptr;
    return s;
  }
};

const LongData& Long(std::size_t rows) {
  static std::size_t made = 0;
  static LongData d;
  if (made == rows) return d;
  made = rows;
  d.x.resize(rows);
  d.a.resize(rows);
  d.b.resize(rows);
  std::mt19937 random(3);
  std::normal_distribution<double> n(0.0, 1.0);
  double walk = 0.0;
  for (std::size_t r = 0; r < rows; ++r) {
    d.x[r] = static_cast<double>(r) * 1e-3;
    d.a[r] = std::sin(static_cast<double>(r) * 1e-5) + 0.2 * n(random);
    walk += n(random);
    d.b[r] = walk;
  }
  d.index = PlotBuildIndex(d.Source(false));
  return d;
}

PlotSettings LongSettings(LONG cx, LONG cy) {
  PlotSettings s{};
  for (int i = 0; i < kColumns; ++i) s.colors[i] = i + 1;
  s.background = 8;
  s.cx = cx;
  s.cy = cy;
  s.ascender = 12;
  s.charWidth = 8;
  return s;
}

// state.range: width, height, rows, zoom (0 full, 1 a wheel notch, 2 a thousandth of x).
void BM_LongPass(benchmark::State& state) {
  const auto cx = static_cast<LONG>(state.range(0));
  const auto cy = static_cast<LONG>(state.range(1));
  const LongData& d = Long(static_cast<std::size_t>(state.range(2)));
  const PlotSource src = d.Source(true);
  PlotSettings s = LongSettings(cx, cy);
  const double xMax = d.x.back(), mid = xMax / 2.0;
  if (state.range(3) == 1) s.view = PlotView{1, mid - xMax / 2.5, mid + xMax / 2.5, -2.0, 2.0, 0};
  if (state.range(3) == 2) s.view = PlotView{1, mid, mid + xMax / 1000.0, -2.0, 2.0, 0};
  HPS hps = GpiCreateMemoryPS(cx, cy);
  for (auto _ : state) {
    DrawPlotSource(hps, s, src);
    WinPresentPS(hps);
    benchmark::DoNotOptimize(PsLastImage(hps).pixels.data());
  }
  WinReleasePS(hps);
}

void BM_LongIndexBuild(benchmark::State& state) {
  const LongData& d = Long(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(PlotBuildIndex(d.Source(false)).rows);
}

void LongSizes(benchmark::internal::Benchmark* b) {
  for (const long rows : {5000000L, 10000000L})
    for (const long zoom : {0L, 1L, 2L}) b->Args({1280, 960, rows, zoom})->Args({1920, 1080, rows, zoom});
  b->Unit(benchmark::kMillisecond);
}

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
BENCHMARK(BM_LongPass)->Apply(LongSizes);
BENCHMARK(BM_LongIndexBuild)->Arg(5000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
