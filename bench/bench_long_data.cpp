// The data set of 5,000,000 rows of x and two series: the load of its file
// as File > Open does it (read, parse, commit, normalise), each tool of the
// Tools dialog, and Save, each as the program runs it.
//
// TESSARY_BENCH_LONG_ROWS changes the rows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "data/shared.h"
#include "files/file_commands.h"
#include "files/reader.h"
#include "files/writer.h"
#include "platform/core/message_box.h"
#include "resources/resources.h"
#include "tools/tool_runs.h"
#include "tools/transforms.h"

namespace {

int Rows() {
  const char* rows = std::getenv("TESSARY_BENCH_LONG_ROWS");
  return rows != nullptr ? std::atoi(rows) : 5000000;
}

// Answers every question with Yes.
class YesHost : public DialogHost {
 public:
  ULONG MessageBox(HWND, PCSZ, PCSZ, ULONG) override { return MBID_YES; }
  void FileDialog(HWND, FILEDLG*) override {}
};
YesHost Host;

// x in steps of a millisecond, a noisy sine and a cosine ten times larger,
// written once per run.
const std::string& LongFile() {
  static const std::string path = [] {
    const std::string name =
        (std::filesystem::temp_directory_path() / "tessary-bench-long-data.txt").string();
    std::FILE* out = std::fopen(name.c_str(), "w");
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 0.05);
    for (int r = 0; r < Rows(); ++r) {
      const double x = r / 1000.0;
      std::fprintf(out, "%.5f %.6f %.6f\n", x, std::sin(x) + noise(random), 10.0 * std::cos(x));
    }
    std::fclose(out);
    return name;
  }();
  return path;
}

void PeakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The loaded data set, kept to start each tool from.
std::shared_ptr<const DataBlock> Loaded;
int LoadedRows = 0;

// File > Open's load without its window: read, commit and normalise.
bool Load() {
  const bool loaded = ReaderReadFile(LongFile().c_str()).loaded;
  std::lock_guard<std::mutex> guard(SharedDataLock);
  CommitLoadLocked(loaded);
  return loaded;
}

void LoadOnce() {
  if (Loaded != nullptr) return;
  SetDialogHost(&Host);
  ResetSharedState();
  Load();
  Loaded = DataTable.Version();
  LoadedRows = RowCount;
}

// The state after the load, with a data set of its own so that the tool
// changes it in place, as it does when no pass holds it.
void Restore() {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  DataTable.Adopt(std::make_shared<DataBlock>(*Loaded));
  RowCount = PointCount = LoadedRows;
  SeriesCount = 2;
  Transformed = 0;
  TransformLength = 0;
}

void BM_LongLoad(benchmark::State& state) {
  SetDialogHost(&Host);
  LongFile();
  for (auto _ : state) {
    if (!Load()) state.SkipWithError("the load failed");
  }
  state.counters["rows"] = RowCount;
  PeakMemory(state);
}
BENCHMARK(BM_LongLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void TimeTool(benchmark::State& state, void (*prepare)(), void (*tool)()) {
  LoadOnce();
  for (auto _ : state) {
    state.PauseTiming();
    Restore();
    if (prepare != nullptr) prepare();
    state.ResumeTiming();
    tool();
  }
  PeakMemory(state);
}

// Each tool as a press in the Tools dialog runs it, what the dispatch does
// around the tool included (Splines, FFT and IFFT at once here, as they
// run on the worker).
template <USHORT kId>
void Press() {
  RunToolSilently(kId);
}
void Fft() { FftCommand(); }

void BM_LongDeriv(benchmark::State& state) { TimeTool(state, nullptr, Press<IDD_DERIV>); }
void BM_LongInteg(benchmark::State& state) { TimeTool(state, nullptr, Press<IDD_INTEG>); }
void BM_LongSplines(benchmark::State& state) { TimeTool(state, nullptr, Press<IDD_SPLINES>); }
void BM_LongFft(benchmark::State& state) { TimeTool(state, nullptr, Press<IDD_FFT>); }
void BM_LongIfft(benchmark::State& state) { TimeTool(state, Fft, Press<IDD_IFFT>); }
void BM_LongSmooth(benchmark::State& state) { TimeTool(state, Fft, Press<IDD_SMOOTH>); }
BENCHMARK(BM_LongDeriv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LongInteg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LongSplines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LongFft)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LongIfft)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LongSmooth)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LongSave(benchmark::State& state) {
  LoadOnce();
  Restore();
  const std::string target = LongFile() + ".saved";
  for (auto _ : state)
    if (WriterSaveTable(target.c_str()) != 0) state.SkipWithError("the save failed");
  std::error_code ignored;
  std::filesystem::remove(target, ignored);
  PeakMemory(state);
}
BENCHMARK(BM_LongSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove(LongFile(), ignored);
  return 0;
}
