// The numeric tools on full tables: the FFT and IFFT commands on nine series
// of 4096 points, one 4096-point FftInPlace, spline resampling of nine
// series of 4097 rows (both passes), Smooth on nine spectra, Deriv and
// Integ on nine series of 4097 rows. Each iteration starts from the same
// data; restoring them is kept out of the timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "data/shared.h"
#include "platform/core/message_box.h"
#include "tools/transforms.h"

namespace {

// Nine smooth, slightly noisy series over `rows` rows.
void FillSeries(int rows) {
  ResetSharedState();
  RowCount = PointCount = rows;
  SeriesCount = kMaxSeries;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-0.01, 0.01);
  for (int r = 0; r < rows; ++r) {
    DataTable[0][r] = r * 0.01;
    for (int s = 1; s <= kMaxSeries; ++s) DataTable[s][r] = std::sin(r * 0.002 * s) + noise(random);
  }
}

// Everything the tools rewrite, to put back between iterations.
struct Saved {
  std::vector<double> data;
  int rows;
  int points;
  void Take() {
    data.assign(&DataTable[0][0], &DataTable[0][0] + kColumns * kMaxRows);
    rows = RowCount;
    points = PointCount;
  }
  void Restore() const {
    std::memcpy(DataTable, data.data(), sizeof DataTable);
    RowCount = rows;
    PointCount = points;
    Transformed = 0;
    TransformLength = 0;
  }
};

// Answers every question with Yes.
class YesHost : public DialogHost {
 public:
  ULONG MessageBox(HWND, PCSZ, PCSZ, ULONG) override { return MBID_YES; }
  void FileDialog(HWND, FILEDLG*) override {}
};

// Times one command on the data FillSeries(rows) gives, restored before
// each run.
void TimeCommand(benchmark::State& state, int rows, void (*command)()) {
  FillSeries(rows);
  Saved saved;
  saved.Take();
  for (auto _ : state) {
    state.PauseTiming();
    saved.Restore();
    state.ResumeTiming();
    command();
    benchmark::ClobberMemory();
  }
}

void BM_FftCommand(benchmark::State& state) { TimeCommand(state, 4096, [] { FftCommand(); }); }
BENCHMARK(BM_FftCommand)->Unit(benchmark::kMicrosecond);

void BM_IfftCommand(benchmark::State& state) {
  FillSeries(4096);
  Saved saved;
  saved.Take();
  for (auto _ : state) {
    state.PauseTiming();
    saved.Restore();
    FftCommand();
    state.ResumeTiming();
    IfftCommand();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IfftCommand)->Unit(benchmark::kMicrosecond);

void BM_FftInPlace4096(benchmark::State& state) {
  std::vector<double> input(2 * 4096);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (double& v : input) v = value(random);
  std::vector<double> data = input;
  for (auto _ : state) {
    state.PauseTiming();
    data = input;
    state.ResumeTiming();
    FftInPlace(data.data(), 4096, +1);
    benchmark::DoNotOptimize(data.data());
  }
}
BENCHMARK(BM_FftInPlace4096)->Unit(benchmark::kMicrosecond);

void BM_SplinesCommand(benchmark::State& state) { TimeCommand(state, kMaxRows, SplinesCommand); }
BENCHMARK(BM_SplinesCommand)->Unit(benchmark::kMicrosecond);

void BM_SmoothCommand(benchmark::State& state) {
  YesHost host;
  DialogHost* previous = SetDialogHost(&host);
  FillSeries(4096);
  FftCommand();
  Threshold = 1000000;
  LinearSmoothing = static_cast<int>(state.range(0));
  const std::vector<double> data(&DataTable[0][0], &DataTable[0][0] + kColumns * kMaxRows);
  const std::vector<double> work(&WorkTable[0][0], &WorkTable[0][0] + kColumns * kWorkRows);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(DataTable, data.data(), sizeof DataTable);
    std::memcpy(WorkTable, work.data(), sizeof WorkTable);
    state.ResumeTiming();
    SmoothCommand();
    benchmark::ClobberMemory();
  }
  SetDialogHost(previous);
}
BENCHMARK(BM_SmoothCommand)->Arg(0)->Arg(1)->ArgName("linear")->Unit(benchmark::kMicrosecond);

void BM_Deriv(benchmark::State& state) { TimeCommand(state, kMaxRows, DerivCommand); }
BENCHMARK(BM_Deriv)->Unit(benchmark::kMicrosecond);

void BM_Integ(benchmark::State& state) { TimeCommand(state, kMaxRows, IntegCommand); }
BENCHMARK(BM_Integ)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
