// Forward and inverse FFT of every series.
//
//   FftInPlace    radix-2 decimation in time on an interleaved array
//   FftCommand    spectra into WorkTable, Re X / pi shown in DataTable,
//                 filter defaults and spin-button limits
//   IfftCommand   the kept spectra back into signals, RowCount restored
//
// The kept spectra have their own length, TransformLength, so an inverse
// transform stays a transform of the length the FFT used whatever the other
// tools have since done to PointCount in spectrum mode.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "data/shared.h"
#include "data/numeric.h"
#include "resources/resources.h"
#include "tools/tool_common.h"
#include "tools/transforms.h"

namespace {

constexpr double kTwoPi = 6.28318530717959;  // 15 digits: the displayed spectra depend on it
constexpr double kPi = 3.141592653589793;    // display divisor of the spectrum

// ---------------------------------------------------------------------------
// The plan of a transform: its swaps and twiddle factors
// ---------------------------------------------------------------------------
// One complex value as a pair of doubles, for two-wide arithmetic. Each
// lane computes exactly what the scalar formula does (a + (-b) is a - b),
// so the results are those of the plain loops, bit for bit.
using FftPair = double __attribute__((vector_size(16)));

// The swaps of the bit reversal and every stage's twiddle factors, for the
// last (n, sign) a thread transformed. A command transforms up to nine
// series of one length in a row, and both are walks of dependent steps that
// would otherwise be repeated for each of them.
struct FftPlan {
  unsigned n;  // 0 until the first transform
  int sign;
  unsigned swapCount;
  std::uint16_t swaps[kMaxTransform][2];  // index pairs i < j to exchange
  FftPair wr[kMaxTransform];              // factor k of stage h at h - 1 + k, as (wr, wr)
  FftPair wi[kMaxTransform];              // and as (-wi, wi)
};
thread_local FftPlan Plan;

// The pairs that bit reversal exchanges. j is the reversed counter: after
// each i it gets one added at its top bit, the carry running down.
void FftPlanSwaps(FftPlan& plan, unsigned n) {
  plan.swapCount = 0;
  unsigned j = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (j > i) {
      plan.swaps[plan.swapCount][0] = static_cast<std::uint16_t>(i);
      plan.swaps[plan.swapCount][1] = static_cast<std::uint16_t>(j);
      ++plan.swapCount;
    }
    unsigned m = n >> 1;
    while (m >= 1 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
}

// The factors w_k = e^(i k theta), k < h, of the stage with half-span h,
// walked by the recurrence w += w * (alpha + i beta), alpha = cos theta - 1,
// beta = sin theta: two sines per stage.
void FftPlanStage(FftPlan& plan, unsigned h, int sign) {
  const double theta = sign * (kTwoPi / (2.0 * h));
  const double q = std::sin(0.5 * theta);
  const double alpha = -2.0 * q * q;
  const double beta = std::sin(theta);
  double wr = 1.0;
  double wi = 0.0;
  for (unsigned k = 0; k < h; ++k) {
    plan.wr[h - 1 + k] = FftPair{wr, wr};
    plan.wi[h - 1 + k] = FftPair{-wi, wi};
    const double wrOld = wr;
    wr = wr * alpha - wi * beta + wr;
    wi = wi * alpha + wrOld * beta + wi;
  }
}

const FftPlan& FftPlanFor(unsigned n, int sign) {
  if (Plan.n != n || Plan.sign != sign) {
    FftPlanSwaps(Plan, n);
    for (unsigned h = 1; h < n; h <<= 1) FftPlanStage(Plan, h, sign);
    Plan.n = n;
    Plan.sign = sign;
  }
  return Plan;
}

// ---------------------------------------------------------------------------
// The transform
// ---------------------------------------------------------------------------
FftPair FftLoad(const double* v) {
  FftPair r;
  std::memcpy(&r, v, sizeof r);
  return r;
}

void FftStore(double* v, FftPair r) { std::memcpy(v, &r, sizeof r); }

void FftBitReverse(double* data, const FftPlan& plan) {
  for (unsigned s = 0; s < plan.swapCount; ++s) {
    double* a = data + 2 * plan.swaps[s][0];
    double* b = data + 2 * plan.swaps[s][1];
    const FftPair t = FftLoad(a);
    FftStore(a, FftLoad(b));
    FftStore(b, t);
  }
}

// One butterfly, a at a and p at p: t := w p = (wr pr - wi pi, wr pi + wi pr),
// then p := a - t and a := a + t.
inline void FftButterfly(double* a, double* p, FftPair wr, FftPair wi) {
  const FftPair pv = FftLoad(p);
  const FftPair swapped = {pv[1], pv[0]};
  const FftPair t = wr * pv + wi * swapped;
  const FftPair av = FftLoad(a);
  FftStore(p, av - t);
  FftStore(a, av + t);
}

// Stages for half-spans h = 1, 2, .., n/2, blocks of 2h values, butterfly k
// of a block joining its values k and k + h with factor w_k. Every
// butterfly of a stage has its own two values, so the order within a stage
// changes no result: blocks outside and k inside runs through memory in
// order, and the first two stages run together on each group of four.
void FftButterflies(double* data, unsigned n, const FftPlan& plan) {
  unsigned h = 1;
  if (n >= 4) {
    for (unsigned g = 0; g < n; g += 4) {
      double* v = data + 2 * g;
      FftButterfly(v, v + 2, plan.wr[0], plan.wi[0]);
      FftButterfly(v + 4, v + 6, plan.wr[0], plan.wi[0]);
      FftButterfly(v, v + 4, plan.wr[1], plan.wi[1]);
      FftButterfly(v + 2, v + 6, plan.wr[2], plan.wi[2]);
    }
    h = 4;
  }
  for (; h < n; h <<= 1) {
    const FftPair* wr = plan.wr + (h - 1);
    const FftPair* wi = plan.wi + (h - 1);
    for (unsigned b = 0; b < n; b += 2 * h) {
      double* a = data + 2 * b;
      double* p = data + 2 * (b + h);
      for (unsigned k = 0; k < h; ++k) FftButterfly(a + 2 * k, p + 2 * k, wr[k], wi[k]);
    }
  }
}

}  // namespace

void FftInPlace(double* data, unsigned n, int sign) {
  if (n < 2 || n > kMaxTransform || (n & (n - 1)) != 0) return;
  const FftPlan& plan = FftPlanFor(n, sign);
  FftBitReverse(data, plan);
  FftButterflies(data, n, plan);
}

bool FftCommand() {
  if (Transformed != 0) {
    ToolNotice("Already Transformed!", "Warning");
    return false;
  }
  const int rows = RowCount;
  if (rows > kMaxTransform) {
    ToolNotice("FFT is limited to 4096 rows!", "Warning");
    return false;
  }
  if (rows < 2) {
    ToolNotice("FFT needs at least 2 rows!", "Warning");
    return false;
  }
  // The smallest power of two, at least 2, not below the rows.
  int k = 0;
  int n = 0;
  do {
    ++k;
    n = static_cast<int>(std::pow(2.0, k));
  } while (n < rows);

  // Spectra of the series padded with zeros to n points; WorkTable is the
  // main thread's own, so this needs no lock.
  const int series = ToolSeries();
  for (int s = 1; s <= series; ++s) {
    double* spectrum = WorkTable[s];
    for (int r = 0; r < n; ++r) {
      spectrum[2 * r] = r < rows ? DataTable[s][r] : 0.0;
      spectrum[2 * r + 1] = 0.0;
    }
    FftInPlace(spectrum, static_cast<unsigned>(n), +1);
  }

  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    PointCount = n;
    TransformLength = n;
    // The padded rows continue x with its last spacing.
    double* x = DataTable[0];
    for (int r = rows; r < n; ++r) x[r] = (x[rows - 1] - x[rows - 2]) * (r - rows + 1) + x[rows - 1];
    Transformed = 1;
    // Bins that are not finite (a NaN or an infinity in the series spreads
    // over all of its bins) leave the maximum to the finite ones, 0 if none.
    SpectrumMax = series >= 1 && std::isfinite(WorkTable[1][0]) ? WorkTable[1][0] : 0.0;
    SpectrumScale = kPi;
    SavedRowCount = rows;
    RowCount = n;
    for (int s = 1; s <= series; ++s) {
      for (int r = 0; r < n; ++r) {
        const double shown = WorkTable[s][2 * r] / SpectrumScale;
        DataTable[s][r] = shown;
        if (!std::isfinite(shown)) continue;
        const int t = TruncatedMagnitude(shown);
        if (t > SpectrumMax) SpectrumMax = t;
      }
    }
    LowFreq = RoundToInt(n / 5);
    HiFreq = RoundToInt(n / 2);
    Threshold = RoundToInt(SpectrumMax / 4.0 / SpectrumScale);
  }
  return true;
}

void IfftCommand() {
  if (!SpectraKept()) {
    ToolNotice("Not Transformed Yet!", "Warning");
    return;
  }
  const int n = TransformLength;
  const int series = ToolSeries();
  for (int s = 1; s <= series; ++s) FftInPlace(WorkTable[s], static_cast<unsigned>(n), -1);

  std::lock_guard<std::mutex> guard(SharedDataLock);
  for (int s = 1; s <= series; ++s)
    for (int r = 0; r < n; ++r) DataTable[s][r] = WorkTable[s][2 * r] / n;
  RowCount = SavedRowCount;
  Transformed = 0;
  TransformLength = 0;
}
