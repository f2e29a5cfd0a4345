// Forward and inverse FFT of every series.
//
//   FftInPlace    radix-2 decimation in time on an interleaved array
//   FftSeriesInPlace  the same for several series at once, one per SIMD lane
//   FftCommand    spectra into WorkTable, Re X / pi shown in DataTable,
//                 filter defaults and spin-button limits
//   IfftCommand   the kept spectra back into signals, RowCount restored
//
// The kept spectra have their own length, TransformLength, so an inverse
// transform stays a transform of the length the FFT used whatever the other
// tools have since done to PointCount in spectrum mode.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "data/numeric.h"
#include "data/shared.h"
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
  unsigned n = 0;  // 0 until the first transform
  int sign = 0;
  unsigned swapCount = 0;
  std::vector<std::array<std::uint32_t, 2>> swaps;  // index pairs i < j to exchange
  std::vector<FftPair> wr;                          // factor k of stage h at h - 1 + k, as (wr, wr)
  std::vector<FftPair> wi;                          // and as (-wi, wi)
  std::vector<std::uint32_t> reversed;              // where bit reversal takes point i
};
thread_local FftPlan Plan;
constexpr unsigned kLargePlan = 1u << 16;  // points beyond which a plan is not kept

// The pairs that bit reversal exchanges. j is the reversed counter: after
// each i it gets one added at its top bit, the carry running down.
void FftPlanSwaps(FftPlan& plan, unsigned n) {
  plan.swapCount = 0;
  plan.swaps.resize(n / 2 + 1);
  plan.reversed.resize(n);
  unsigned j = 0;
  for (unsigned i = 0; i < n; ++i) {
    plan.reversed[i] = j;
    if (j > i) {
      plan.swaps[plan.swapCount][0] = i;
      plan.swaps[plan.swapCount][1] = j;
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

// A plan of a long transform holds hundreds of megabytes: it goes once
// its transforms are done.
void FftReleaseLargePlan() {
  if (Plan.n > kLargePlan) Plan = FftPlan{};
}

const FftPlan& FftPlanFor(unsigned n, int sign) {
  if (Plan.n != n || Plan.sign != sign) {
    Plan.wr.resize(n);
    Plan.wi.resize(n);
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

[[gnu::always_inline]] inline void FftBitReverse(double* data, const FftPlan& plan) {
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

// The stage of half-span h over all n values: blocks of 2h values,
// butterfly k of a block joining its values k and k + h with factor w_k.
[[gnu::always_inline]] inline void FftStage(double* data, unsigned n, unsigned h, const FftPlan& plan) {
  const FftPair* wr = plan.wr.data() + (h - 1);
  const FftPair* wi = plan.wi.data() + (h - 1);
  for (unsigned b = 0; b < n; b += 2 * h) {
    // The values a of a block end where its values p begin.
    double* a = data + 2 * b;
    double* const end = a + 2 * h;
    const FftPair* wrk = wr;
    const FftPair* wik = wi;
    for (double* p = end; a != end; a += 2, p += 2) FftButterfly(a, p, *wrk++, *wik++);
  }
}

// Stages for half-spans h = 1, 2, .., n/2, blocks of 2h values, butterfly k
// of a block joining its values k and k + h with factor w_k. Every
// butterfly of a stage has its own two values, so the order within a stage
// changes no result: blocks outside and k inside runs through memory in
// order, and the first two stages run together on each group of four.
[[gnu::always_inline]] inline void FftButterflies(double* data, unsigned n, const FftPlan& plan) {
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
  for (; h < n; h <<= 1) FftStage(data, n, h, plan);
}

// The butterflies of a long transform in the same operations, kept in the
// caches: every chunk of kFftChunk points goes through the stages that stay
// inside it (a factor's place in the plan does not depend on n), then the
// wider stages run over the whole series.
// A cancel stops it between chunks or stages; the chunks make one step of
// `progress` and every wider stage another.
constexpr unsigned kFftChunk = 1u << 13;

void FftButterfliesLong(double* data, unsigned n, const FftPlan& plan, ToolProgress* progress) {
  if (n <= kFftChunk) {
    FftButterflies(data, n, plan);
    if (progress != nullptr) progress->Step();
    return;
  }
  for (unsigned c = 0; c < n; c += kFftChunk) {
    if (progress != nullptr && progress->Cancelled()) return;
    FftButterflies(data + 2 * c, kFftChunk, plan);
  }
  if (progress != nullptr) progress->Step();
  for (unsigned h = kFftChunk; h < n; h <<= 1) {
    if (progress != nullptr) {
      if (progress->Cancelled()) return;
      progress->Step();
    }
    FftStage(data, n, h, plan);
  }
}

// ---------------------------------------------------------------------------
// Several series at once
// ---------------------------------------------------------------------------
// A group of up to four series is transformed together, lane l of every
// vector holding series l. Each lane does the single-series butterfly's
// operations in its order, and no operation mixes lanes, so every series
// gets FftInPlace's numbers bit for bit. Between the first two stages and
// the last one the group lives in FftLanes: point r as the real parts of
// all lanes, then the imaginary parts.
using FftQuad = double __attribute__((vector_size(32)));
using FftPairBits = std::int64_t __attribute__((vector_size(16)));
using FftQuadBits = std::int64_t __attribute__((vector_size(32)));
constexpr int kMaxLanes = 4;
// Longer transforms go one series at a time, in place: their lanes would
// not stay in the caches, and FftLanes would have to hold them all.
constexpr unsigned kMaxLaneTransform = 4096;
alignas(64) double FftLanes[kMaxLaneTransform * 2 * kMaxLanes];
std::mutex FftLanesLock;  // FftLanes is one for the process

// One point of every lane: real parts and imaginary parts.
template <typename V>
struct FftLanePoint {
  V re, im;
};

template <typename V, int L>
[[gnu::always_inline]] inline FftLanePoint<V> FftLaneLoad(const double* at) {
  FftLanePoint<V> v;
  std::memcpy(&v.re, at, sizeof v.re);
  std::memcpy(&v.im, at + L, sizeof v.im);
  return v;
}

template <typename V, int L>
[[gnu::always_inline]] inline void FftLaneStore(double* at, const FftLanePoint<V>& v) {
  std::memcpy(at, &v.re, sizeof v.re);
  std::memcpy(at + L, &v.im, sizeof v.im);
}

// Point i of the series in[0..L-1], interleaved (re, im) in each.
template <typename V, int L>
[[gnu::always_inline]] inline FftLanePoint<V> FftLaneGather(const double* const* in, unsigned i) {
  if constexpr (L == 2) {
    const FftPair x0 = FftLoad(in[0] + 2 * i), x1 = FftLoad(in[1] + 2 * i);
    return {__builtin_shufflevector(x0, x1, 0, 2), __builtin_shufflevector(x0, x1, 1, 3)};
  } else {
    static_assert(L == 4);
    const FftPair x0 = FftLoad(in[0] + 2 * i), x1 = FftLoad(in[1] + 2 * i);
    const FftPair x2 = FftLoad(in[2] + 2 * i), x3 = FftLoad(in[3] + 2 * i);
    const V a = __builtin_shufflevector(x0, x1, 0, 1, 2, 3), b = __builtin_shufflevector(x2, x3, 0, 1, 2, 3);
    return {__builtin_shufflevector(a, b, 0, 2, 4, 6), __builtin_shufflevector(a, b, 1, 3, 5, 7)};
  }
}

// Point i of v into the series out[0..count-1].
template <typename V, int L>
[[gnu::always_inline]] inline void FftLaneScatter(double* const* out, int count, unsigned i,
                                                  const FftLanePoint<V>& v) {
  if constexpr (L == 4) {
    if (count == 4) {
      const V a = __builtin_shufflevector(v.re, v.im, 0, 4, 1, 5);  // (re0, im0, re1, im1)
      const V b = __builtin_shufflevector(v.re, v.im, 2, 6, 3, 7);
      FftStore(out[0] + 2 * i, __builtin_shufflevector(a, a, 0, 1));
      FftStore(out[1] + 2 * i, __builtin_shufflevector(a, a, 2, 3));
      FftStore(out[2] + 2 * i, __builtin_shufflevector(b, b, 0, 1));
      FftStore(out[3] + 2 * i, __builtin_shufflevector(b, b, 2, 3));
      return;
    }
  }
  for (int l = 0; l < count; ++l) {
    const FftPair x = {v.re[l], v.im[l]};
    FftStore(out[l] + 2 * i, x);
  }
}

// The butterfly of FftButterfly on every lane, factor w = wr + i wi:
// t := w p, p := a - t, a := a + t.
template <typename V>
[[gnu::always_inline]] inline void FftLaneButterfly(FftLanePoint<V>& a, FftLanePoint<V>& p, double wr,
                                                    double wi) {
  const V tr = wr * p.re - wi * p.im;
  const V ti = wr * p.im + wi * p.re;
  p.re = a.re - tr;
  p.im = a.im - ti;
  a.re = a.re + tr;
  a.im = a.im + ti;
}

// One stage's butterflies k = 0..h-1 of the block at `a` in FftLanes.
template <typename V, int L>
[[gnu::always_inline]] inline void FftLaneBlock(double* a, unsigned h, const FftPlan& plan) {
  constexpr unsigned kPoint = 2 * L;
  double* const end = a + kPoint * h;
  const FftPair* const planWr = plan.wr.data();
  const FftPair* const planWi = plan.wi.data();
  unsigned k = h - 1;
  for (double* p = end; a != end; a += kPoint, p += kPoint, ++k) {
    FftLanePoint<V> va = FftLaneLoad<V, L>(a), vp = FftLaneLoad<V, L>(p);
    FftLaneButterfly(va, vp, planWr[k][0], planWi[k][1]);
    FftLaneStore<V, L>(a, va);
    FftLaneStore<V, L>(p, vp);
  }
}

// Transforms columns[0..count-1], 2 <= count <= L. Every butterfly of
// FftButterflies is done once with its own factor, and a butterfly only
// needs the two values the stage before left, so the order below gives the
// same numbers while keeping the data in cache: the values come in in
// bit-reversed order in chunks that fit the first-level cache, each going
// through the stages that stay within it; the wider stages then run two at
// a time over FftLanes, and the last one on the way out.
template <typename V, int L>
[[gnu::always_inline]] inline void FftLaneGroup(double* const* columns, int count, unsigned n,
                                                const FftPlan& plan) {
  constexpr unsigned kPoint = 2 * L;                              // doubles of one point in FftLanes
  constexpr unsigned kChunk = 16384 / (sizeof(double) * kPoint);  // points of 16 KiB
  const double* in[L];
  double* out[L];
  for (int l = 0; l < L; ++l) {
    in[l] = columns[std::min(l, count - 1)];
    out[l] = columns[std::min(l, count - 1)];
  }
  // The plan's arrays as local pointers: no store into FftLanes moves them.
  const FftPair* const planWr = plan.wr.data();
  const FftPair* const planWi = plan.wi.data();
  const std::uint32_t* const reversed = plan.reversed.data();
  auto wr = [planWr](unsigned index) { return planWr[index][0]; };
  auto wi = [planWi](unsigned index) { return planWi[index][1]; };

  const unsigned chunk = std::min(n, kChunk);
  unsigned h = 1;
  for (unsigned c = 0; c < n; c += chunk) {
    h = 1;
    if (n >= 4) {
      const double w0r = wr(0), w0i = wi(0), w1r = wr(1), w1i = wi(1), w2r = wr(2), w2i = wi(2);
      for (unsigned g = c; g < c + chunk; g += 4) {
        FftLanePoint<V> v0 = FftLaneGather<V, L>(in, reversed[g]);
        FftLanePoint<V> v1 = FftLaneGather<V, L>(in, reversed[g + 1]);
        FftLanePoint<V> v2 = FftLaneGather<V, L>(in, reversed[g + 2]);
        FftLanePoint<V> v3 = FftLaneGather<V, L>(in, reversed[g + 3]);
        FftLaneButterfly(v0, v1, w0r, w0i);
        FftLaneButterfly(v2, v3, w0r, w0i);
        FftLaneButterfly(v0, v2, w1r, w1i);
        FftLaneButterfly(v1, v3, w2r, w2i);
        double* to = FftLanes + kPoint * g;
        FftLaneStore<V, L>(to, v0);
        FftLaneStore<V, L>(to + kPoint, v1);
        FftLaneStore<V, L>(to + 2 * kPoint, v2);
        FftLaneStore<V, L>(to + 3 * kPoint, v3);
      }
      h = 4;
    } else {
      for (unsigned i = 0; i < n; ++i)
        FftLaneStore<V, L>(FftLanes + kPoint * i, FftLaneGather<V, L>(in, reversed[i]));
    }
    for (; 2 * h <= chunk && 2 * h < n; h <<= 1)
      for (unsigned b = c; b < c + chunk; b += 2 * h) FftLaneBlock<V, L>(FftLanes + kPoint * b, h, plan);
  }

  // Stages h and 2h together on the points k, k + h, k + 2h, k + 3h of
  // each block of 4h.
  for (; 4 * h < n; h <<= 2) {
    for (unsigned b = 0; b < n; b += 4 * h) {
      for (unsigned k = 0; k < h; ++k) {
        double* q = FftLanes + kPoint * (b + k);
        FftLanePoint<V> v0 = FftLaneLoad<V, L>(q), v1 = FftLaneLoad<V, L>(q + kPoint * h);
        FftLanePoint<V> v2 = FftLaneLoad<V, L>(q + 2 * kPoint * h),
                        v3 = FftLaneLoad<V, L>(q + 3 * kPoint * h);
        FftLaneButterfly(v0, v1, wr(h - 1 + k), wi(h - 1 + k));
        FftLaneButterfly(v2, v3, wr(h - 1 + k), wi(h - 1 + k));
        FftLaneButterfly(v0, v2, wr(2 * h - 1 + k), wi(2 * h - 1 + k));
        FftLaneButterfly(v1, v3, wr(3 * h - 1 + k), wi(3 * h - 1 + k));
        FftLaneStore<V, L>(q, v0);
        FftLaneStore<V, L>(q + kPoint * h, v1);
        FftLaneStore<V, L>(q + 2 * kPoint * h, v2);
        FftLaneStore<V, L>(q + 3 * kPoint * h, v3);
      }
    }
  }
  if (2 * h < n) {
    for (unsigned b = 0; b < n; b += 2 * h) FftLaneBlock<V, L>(FftLanes + kPoint * b, h, plan);
    h <<= 1;
  }

  if (h < n) {  // the last stage, h = n / 2: one block
    for (unsigned k = 0; k < h; ++k) {
      FftLanePoint<V> va = FftLaneLoad<V, L>(FftLanes + kPoint * k);
      FftLanePoint<V> vp = FftLaneLoad<V, L>(FftLanes + kPoint * (k + h));
      FftLaneButterfly(va, vp, wr(h - 1 + k), wi(h - 1 + k));
      FftLaneScatter<V, L>(out, count, k, va);
      FftLaneScatter<V, L>(out, count, k + h, vp);
    }
  } else {
    for (unsigned i = 0; i < n; ++i)
      FftLaneScatter<V, L>(out, count, i, FftLaneLoad<V, L>(FftLanes + kPoint * i));
  }
}

void FftLaneGroup2(double* const* columns, int count, unsigned n, const FftPlan& plan) {
  FftLaneGroup<FftPair, 2>(columns, count, n, plan);
}

__attribute__((target("avx"))) void FftLaneGroup4(double* const* columns, int count, unsigned n,
                                                  const FftPlan& plan) {
  FftLaneGroup<FftQuad, 4>(columns, count, n, plan);
}

bool FftHasAvx() {
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}

// shown[r] := Re spectrum[r] / scale for r < n, n a multiple of L, L at a
// time; gives the largest finite magnitude shown, 0 if none is larger.
template <typename V, typename Bits, int L>
[[gnu::always_inline]] inline double FftShowRealParts(const double* spectrum, double* shown, int n,
                                                      double scale) {
  const Bits sign = reinterpret_cast<Bits>(-V{});  // the sign bits alone
  V largest = {};
  for (int r = 0; r < n; r += L) {
    V a, b;
    std::memcpy(&a, spectrum + 2 * r, sizeof a);
    std::memcpy(&b, spectrum + 2 * r + L, sizeof b);
    V re;
    if constexpr (L == 2)
      re = __builtin_shufflevector(a, b, 0, 2);
    else
      re = __builtin_shufflevector(a, b, 0, 2, 4, 6);
    re = re / scale;
    std::memcpy(shown + r, &re, sizeof re);
    // |re| where it is finite, else 0 (the comparison fails for NaN).
    const V magnitude = reinterpret_cast<V>(reinterpret_cast<Bits>(re) & ~sign);
    const Bits finite = reinterpret_cast<Bits>(magnitude <= std::numeric_limits<double>::max());
    const V kept = reinterpret_cast<V>(reinterpret_cast<Bits>(magnitude) & finite);
    const Bits larger = reinterpret_cast<Bits>(kept > largest);
    largest = reinterpret_cast<V>((reinterpret_cast<Bits>(kept) & larger) |
                                  (reinterpret_cast<Bits>(largest) & ~larger));
  }
  double result = 0.0;
  for (int l = 0; l < L; ++l) result = std::max(result, largest[l]);
  return result;
}

__attribute__((target("avx"))) double FftShowRealParts4(const double* spectrum, double* shown, int n,
                                                        double scale) {
  return FftShowRealParts<FftQuad, FftQuadBits, 4>(spectrum, shown, n, scale);
}

double FftShowRealParts(const double* spectrum, double* shown, int n, double scale) {
  if (n % 4 == 0 && FftHasAvx()) return FftShowRealParts4(spectrum, shown, n, scale);
  return FftShowRealParts<FftPair, FftPairBits, 2>(spectrum, shown, n, scale);
}

// The steps FftSeriesInPlace makes for `count` series of n points: one for
// the plan, and per series the bit reversal, the chunks and every stage
// wider than a chunk.
unsigned long long FftProgressSteps(unsigned n, int count) {
  unsigned long long wide = 0;
  for (unsigned h = kFftChunk; h < n; h <<= 1) ++wide;
  return 1 + static_cast<unsigned long long>(std::max(count, 0)) * (2 + wide);
}

}  // namespace

void FftInPlace(double* data, unsigned n, int sign) {
  if (n < 2 || n > kMaxFftLength || (n & (n - 1)) != 0) return;
  const FftPlan& plan = FftPlanFor(n, sign);
  FftBitReverse(data, plan);
  FftButterfliesLong(data, n, plan, nullptr);
  FftReleaseLargePlan();
}

void FftSeriesInPlace(double* const* columns, int count, unsigned n, int sign, int lanes,
                      ToolProgress* progress) {
  if (n < 2 || n > kMaxFftLength || (n & (n - 1)) != 0 || count <= 0) return;
  if (lanes <= 0 || lanes > kMaxLanes) lanes = kMaxLanes;
  if (lanes >= 4 && !FftHasAvx()) lanes = 2;
  const FftPlan& plan = FftPlanFor(n, sign);
  if (n > kMaxLaneTransform) {
    if (progress != nullptr) progress->Step();
    // Long series one by one, each on a thread of its own: every thread
    // reads the one plan and writes its own series.
    std::vector<std::thread> threads;
    auto transform = [&plan, n, progress](double* column) {
      FftBitReverse(column, plan);
      if (progress != nullptr) progress->Step();
      FftButterfliesLong(column, n, plan, progress);
    };
    for (int s = 1; s < count; ++s) threads.emplace_back(transform, columns[s]);
    transform(columns[0]);
    for (std::thread& thread : threads) thread.join();
    FftReleaseLargePlan();
    return;
  }
  std::lock_guard<std::mutex> guard(FftLanesLock);
  int s = 0;
  // A lone series left over goes the single-series way: a group for it
  // would cost as much as a full one.
  while (count - s >= 2 && lanes >= 2) {
    const int group = std::min(lanes, count - s);
    if (lanes == 4)
      FftLaneGroup4(columns + s, group, n, plan);
    else
      FftLaneGroup2(columns + s, group, n, plan);
    s += group;
  }
  for (; s < count; ++s) {
    FftBitReverse(columns[s], plan);
    FftButterflies(columns[s], n, plan);
  }
  if (progress != nullptr) progress->Step(FftProgressSteps(n, count));
}

namespace {

// to[s] := the transform of from[s], 2n doubles each, from left as it is.
// A long series is gathered in bit-reversed order straight from `from`,
// which is what the in-place reversal leaves, so the results are
// FftSeriesInPlace's.
void FftSeriesFrom(const double* const* from, double* const* to, int count, unsigned n, int sign,
                   ToolProgress* progress) {
  if (n <= kMaxLaneTransform) {
    for (int s = 0; s < count; ++s) std::copy(from[s], from[s] + 2 * static_cast<std::size_t>(n), to[s]);
    FftSeriesInPlace(to, count, n, sign, 0, progress);
    return;
  }
  const FftPlan& plan = FftPlanFor(n, sign);
  if (progress != nullptr) progress->Step();
  auto transform = [&plan, n, progress](const double* in, double* out) {
    for (unsigned i = 0; i < n; ++i)
      FftStore(out + 2 * i, FftLoad(in + 2 * static_cast<std::size_t>(plan.reversed[i])));
    if (progress != nullptr) progress->Step();
    FftButterfliesLong(out, n, plan, progress);
  };
  std::vector<std::thread> threads;
  for (int s = 1; s < count; ++s) threads.emplace_back(transform, from[s], to[s]);
  transform(from[0], to[0]);
  for (std::thread& thread : threads) thread.join();
  FftReleaseLargePlan();
}

ToolRefusal FftMemory() { return ToolNotice("Not enough memory for FFT!", "Warning"); }

// The spectra are made in a scratch of the run's own, which becomes
// WorkTable when they are committed.
class FftRun final : public ToolRun {
 public:
  FftRun(int rows, int n, int series)
      : data_(HeldVersion()), rows_(rows), n_(n), series_(series), work_(TakeWorkScratch()) {}

  // Spectra of the series padded with zeros to n points.
  void Compute(ToolProgress& progress) override {
    progress.SetTotal(FftProgressSteps(static_cast<unsigned>(n_), series_) + 1);
    try {
      work_.Reserve(2 * static_cast<std::size_t>(n_) + 2, series_ + 1);
    } catch (const std::bad_alloc&) {
      failed_ = FftMemory();
      data_.reset();
      return;
    }
    double* columns[kMaxSeries] = {};
    for (int s = 1; s <= series_; ++s) {
      double* spectrum = work_[s];
      if (data_->Holds(s)) {
        const double* y = data_->columns[s].data();
        for (int r = 0; r < rows_; ++r) FftStore(spectrum + 2 * r, FftPair{y[r], 0.0});
      } else {
        for (int r = 0; r < rows_; ++r) FftStore(spectrum + 2 * r, FftPair{MissingValue(), 0.0});
      }
      std::fill(spectrum + 2 * rows_, spectrum + 2 * n_, 0.0);
      columns[s - 1] = spectrum;
    }
    data_.reset();  // the commit writes the table: no copy of it for this run
    progress.Step();
    FftSeriesInPlace(columns, series_, static_cast<unsigned>(n_), +1, 0, &progress);
  }

  ToolOutcome Commit() override;

 private:
  std::shared_ptr<const DataBlock> data_;
  int rows_, n_, series_;
  WorkColumns work_;
  ToolOutcome failed_;
};

ToolOutcome FftRun::Commit() {
  if (failed_) return failed_;
  const int rows = rows_, n = n_, series = series_;
  std::lock_guard<std::mutex> guard(SharedDataLock);
  try {
    DataTable.Reserve(static_cast<std::size_t>(n));
    // A long spectrum's imaginary parts hold only the series transformed.
    if (n > kMaxRows)
      SpectrumImag.Reset(static_cast<std::size_t>(n), series + 1, 0.0);
    else
      SpectrumImag.Reserve(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    return FftMemory();
  }
  WorkTable = std::move(work_);
  PointCount = n;
  TransformLength = n;
  // The padded rows continue x with its last spacing. A bin's frequency
  // comes from the mean spacing of the rows transformed.
  double* x = DataTable[0];
  const double dx = (x[rows - 1] - x[0]) / (rows - 1);
  const double binWidth = 1.0 / (n * dx);
  SpectrumBinWidth = std::isfinite(binWidth) && binWidth > 0.0 ? binWidth : 0.0;
  for (int r = rows; r < n; ++r) x[r] = (x[rows - 1] - x[rows - 2]) * (r - rows + 1) + x[rows - 1];
  Transformed = 1;
  // Bins that are not finite (a NaN or an infinity in the series spreads
  // over all of its bins) leave the maximum to the finite ones, 0 if none.
  SpectrumMax = series >= 1 && std::isfinite(WorkTable[1][0]) ? WorkTable[1][0] : 0.0;
  SpectrumScale = kPi;
  SavedRowCount = rows;
  RowCount = n;
  // The truncation is monotonic, so the largest truncated magnitude is
  // that of the largest magnitude. A 0 among the magnitudes changes
  // nothing: there is a finite value whenever SpectrumMax is below 0.
  double largest = 0.0;
  for (int s = 1; s <= series; ++s) {
    const double* spectrum = WorkTable[s];
    largest = std::max(largest, FftShowRealParts(spectrum, DataTable[s], n, SpectrumScale));
    double* imag = SpectrumImag[s];
    const double scale = SpectrumScale;  // a local: no store to imag can change it
    for (int r = 0; r < n; ++r) imag[r] = spectrum[2 * r + 1] / scale;
  }
  const int t = TruncatedMagnitude(largest);
  if (t > SpectrumMax) SpectrumMax = t;
  LowFreq = RoundToInt(n / 5);
  HiFreq = RoundToInt(n / 2);
  Threshold = RoundToInt(SpectrumMax / 4.0 / SpectrumScale);
  return std::nullopt;
}

// The kept spectra are transformed back into a scratch of the run's own,
// so that a cancelled run leaves them as they were.
class IfftRun final : public ToolRun {
 public:
  IfftRun(int n, int series) : n_(n), series_(series) {}

  void Compute(ToolProgress& progress) override {
    progress.SetTotal(FftProgressSteps(static_cast<unsigned>(n_), series_) + 1);
    try {
      work_.Reserve(2 * static_cast<std::size_t>(n_) + 2, series_ + 1);
    } catch (const std::bad_alloc&) {
      failed_ = ToolNotice("Not enough memory for IFFT!", "Warning");
      return;
    }
    const double* kept[kMaxSeries] = {};
    double* columns[kMaxSeries] = {};
    for (int s = 1; s <= series_; ++s) {
      kept[s - 1] = WorkTable[s];
      columns[s - 1] = work_[s];
    }
    progress.Step();
    FftSeriesFrom(kept, columns, series_, static_cast<unsigned>(n_), -1, &progress);
  }

  ToolOutcome Commit() override {
    if (failed_) return failed_;
    const int n = n_;
    std::lock_guard<std::mutex> guard(SharedDataLock);
    DataTable.Reserve(static_cast<std::size_t>(n));
    for (int s = 1; s <= series_; ++s) {
      double* y = DataTable[s];
      const double* signal = work_[s];
      for (int r = 0; r < n; ++r) y[r] = signal[2 * r] / n;
    }
    WorkTable = std::move(work_);
    RowCount = SavedRowCount;
    Transformed = 0;
    TransformLength = 0;
    return std::nullopt;
  }

 private:
  int n_, series_;
  WorkColumns work_;
  ToolOutcome failed_;
};

}  // namespace

std::unique_ptr<ToolRun> FftStart(ToolOutcome& refusal) {
  if (Transformed != 0) {
    refusal = ToolNotice("Already Transformed!", "Warning");
    return nullptr;
  }
  const int rows = RowCount;
  if (rows > static_cast<int>(kMaxFftLength)) {
    refusal = ToolNotice("FFT is limited to 1073741824 rows!", "Warning");
    return nullptr;
  }
  if (rows < 2) {
    refusal = ToolNotice("FFT needs at least 2 rows!", "Warning");
    return nullptr;
  }
  // The smallest power of two, at least 2, not below the rows.
  int k = 0;
  int n = 0;
  do {
    ++k;
    n = static_cast<int>(std::pow(2.0, k));
  } while (n < rows);
  return std::make_unique<FftRun>(rows, n, ToolSeries());
}

ToolOutcome FftTool() {
  ToolOutcome refusal;
  std::unique_ptr<ToolRun> run = FftStart(refusal);
  return RunAtOnce(std::move(run), refusal);
}

bool FftCommand() {
  const ToolOutcome outcome = FftTool();
  ShowToolRefusal(outcome);
  return !outcome;
}

std::unique_ptr<ToolRun> IfftStart(ToolOutcome& refusal) {
  if (!SpectraKept()) {
    refusal = ToolNotice("Not Transformed Yet!", "Warning");
    return nullptr;
  }
  return std::make_unique<IfftRun>(TransformLength, ToolSeries());
}

ToolOutcome IfftTool() {
  ToolOutcome refusal;
  std::unique_ptr<ToolRun> run = IfftStart(refusal);
  return RunAtOnce(std::move(run), refusal);
}

void IfftCommand() { ShowToolRefusal(IfftTool()); }
