// Calendar ticks of a time axis. Days are counted from 1970-01-01 in the
// proleptic Gregorian calendar, UTC, without leap seconds.
#include "render/time_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr long long kDay = 86400;
constexpr int kMaxTicks = 1000;   // ticks of one axis at most
constexpr int kGapChars = 2;      // characters kept free between two labels
constexpr long long kMonday = 4;  // 1970-01-01 was a Thursday: Mondays are day 4 + 7k

struct Civil {
  long long year;
  int month;  // 1..12
  int day;    // 1..31
};

// Days since 1970-01-01 of a civil date, and back (any year, no overflow
// for the years held here).
long long DaysFromCivil(long long y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Civil CivilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return Civil{yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

long long FloorDiv(long long a, long long b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Months since January of year 0, and the time at which one begins.
long long MonthIndex(const Civil& c) { return c.year * 12 + (c.month - 1); }
double MonthStart(long long index) {
  const long long year = FloorDiv(index, 12);
  const int month = static_cast<int>(index - year * 12) + 1;
  return static_cast<double>(DaysFromCivil(year, month, 1) * kDay);
}

// Seconds of a step of fixed length (seconds up to weeks).
long long FixedSeconds(TimeStep s) {
  switch (s.unit) {
    case TimeUnit::kSecond:
      return s.count;
    case TimeUnit::kMinute:
      return 60 * s.count;
    case TimeUnit::kHour:
      return 3600 * s.count;
    case TimeUnit::kDay:
      return kDay * s.count;
    case TimeUnit::kWeek:
      return 7 * kDay * s.count;
    default:
      return 0;
  }
}

// A step's length in seconds, about: months of 30.44 days, years of 365.25.
double ApproxSeconds(TimeStep s) {
  if (s.unit == TimeUnit::kMonth) return 2629746.0 * static_cast<double>(s.count);
  if (s.unit == TimeUnit::kYear) return 31556952.0 * static_cast<double>(s.count);
  return static_cast<double>(FixedSeconds(s));
}

// The calendar steps from the finest; years go on 1, 2, 5 times powers of ten.
std::vector<TimeStep> Steps() {
  std::vector<TimeStep> steps;
  for (long long n : {1, 2, 5, 10, 15, 30}) steps.push_back({TimeUnit::kSecond, n});
  for (long long n : {1, 2, 5, 10, 15, 30}) steps.push_back({TimeUnit::kMinute, n});
  for (long long n : {1, 3, 6, 12}) steps.push_back({TimeUnit::kHour, n});
  for (long long n : {1, 2}) steps.push_back({TimeUnit::kDay, n});
  steps.push_back({TimeUnit::kWeek, 1});
  for (long long n : {1, 3, 6}) steps.push_back({TimeUnit::kMonth, n});
  for (long long p = 1; p <= 1000; p *= 10)
    for (long long n : {1, 2, 5}) steps.push_back({TimeUnit::kYear, n * p});
  steps.push_back({TimeUnit::kYear, 10000});
  return steps;
}

// The calendar ticks of `step` strictly inside (t0, t1), at most kMaxTicks.
std::vector<double> TicksOf(double t0, double t1, TimeStep step) {
  std::vector<double> at;
  if (step.unit == TimeUnit::kMonth || step.unit == TimeUnit::kYear) {
    const long long months = step.unit == TimeUnit::kMonth ? step.count : 12 * step.count;
    const long long floorDay = static_cast<long long>(std::floor(t0 / kDay));
    long long m = FloorDiv(MonthIndex(CivilFromDays(floorDay)), months) * months;
    while (MonthStart(m) <= t0) m += months;
    for (; MonthStart(m) < t1 && static_cast<int>(at.size()) < kMaxTicks; m += months)
      at.push_back(MonthStart(m));
    return at;
  }
  const long long seconds = FixedSeconds(step);
  const long long offset = step.unit == TimeUnit::kWeek ? kMonday * kDay : 0;
  long long v = FloorDiv(static_cast<long long>(std::floor(t0)) - offset, seconds) * seconds + offset;
  while (static_cast<double>(v) <= t0) v += seconds;
  for (; static_cast<double>(v) < t1 && static_cast<int>(at.size()) < kMaxTicks; v += seconds)
    at.push_back(static_cast<double>(v));
  return at;
}

bool InRange(double t) { return t >= kTimeFirst && t <= kTimeLast; }

}  // namespace

std::string TimeLabel(double t, TimeStep step, bool withDate) {
  const long long whole = static_cast<long long>(std::floor(t));
  const long long days = FloorDiv(whole, kDay);
  const long long inDay = whole - days * kDay;
  const Civil c = CivilFromDays(days);
  const int h = static_cast<int>(inDay / 3600), mi = static_cast<int>(inDay / 60 % 60),
            s = static_cast<int>(inDay % 60);
  char text[48];
  switch (step.unit) {
    case TimeUnit::kYear:
      std::snprintf(text, sizeof text, "%04lld", c.year);
      break;
    case TimeUnit::kMonth:
      std::snprintf(text, sizeof text, "%04lld-%02d", c.year, c.month);
      break;
    case TimeUnit::kDay:
    case TimeUnit::kWeek:
      std::snprintf(text, sizeof text, "%04lld-%02d-%02d", c.year, c.month, c.day);
      break;
    case TimeUnit::kHour:
    case TimeUnit::kMinute:
      if (withDate)
        std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d", c.year, c.month, c.day, h, mi);
      else
        std::snprintf(text, sizeof text, "%02d:%02d", h, mi);
      break;
    case TimeUnit::kSecond:
      if (withDate)
        std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, h, mi, s);
      else
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, mi, s);
      break;
  }
  return text;
}

std::string TimeReadout(double t) {
  if (!std::isfinite(t) || !InRange(t)) return {};
  // Tenths, rounded; a time that rounds to the next second reads as it.
  const double tenths = std::round(t * 10.0) / 10.0;
  std::string text = TimeLabel(tenths, TimeStep{TimeUnit::kSecond, 1}, true);
  const int tenth = static_cast<int>(std::llround((tenths - std::floor(tenths)) * 10.0));
  if (tenth > 0 && tenth < 10) text += "." + std::to_string(tenth);
  return text;
}

bool TimeAxisTicks(double t0, double t1, double pixels, int charWidth, TimeAxis& axis) {
  if (!std::isfinite(t0) || !std::isfinite(t1) || !(t1 > t0) || !InRange(t0) || !InRange(t1)) return false;
  if (!(pixels > 0.0) || !std::isfinite(pixels) || charWidth <= 0) return false;
  const double scale = pixels / (t1 - t0);
  const double cw = charWidth;
  // Half the room a label of n characters takes, with half the gap.
  auto half = [&](const std::string& label) {
    return (static_cast<double>(label.size()) + kGapChars) * cw / 2.0;
  };
  auto apart = [&](const TimeTick& a, const TimeTick& b) {
    return (b.at - a.at) * scale >= half(a.label) + half(b.label);
  };
  const std::vector<TimeStep> steps = Steps();
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const TimeStep step = steps[k];
    const bool last = k + 1 == steps.size();
    // A step too fine for even its shortest labels is not tried.
    const double ticks = (t1 - t0) / ApproxSeconds(step);
    if (!last && (ticks > kMaxTicks || ticks * (5 + kGapChars) * cw > pixels)) continue;
    std::vector<TimeTick> inner;
    for (double at : TicksOf(t0, t1, step)) {
      // Below a day, a tick at midnight shows the date it begins.
      const bool midnight = std::fmod(at, static_cast<double>(kDay)) == 0.0;
      const bool subDay =
          step.unit == TimeUnit::kSecond || step.unit == TimeUnit::kMinute || step.unit == TimeUnit::kHour;
      inner.push_back({at, midnight && subDay ? TimeLabel(at, TimeStep{TimeUnit::kDay, 1}, false)
                                              : TimeLabel(at, step, false)});
    }
    bool fits = true;
    for (std::size_t i = 1; i < inner.size() && fits; ++i) fits = apart(inner[i - 1], inner[i]);
    if (!fits && !last) continue;
    const TimeTick first{t0, TimeLabel(t0, step, true)};
    const TimeTick end{t1, TimeLabel(t1, step, true)};
    axis.step = step;
    axis.ticks.clear();
    axis.ticks.push_back(first);
    axis.ticks.push_back(end);
    for (const TimeTick& t : inner)
      if (apart(first, t) && apart(t, end)) axis.ticks.push_back(t);
    return true;
  }
  return false;
}
