// Tick marks and labels of an x axis whose values are times: seconds since
// 1970-01-01T00:00:00 UTC. Pure functions, safe on any thread.
#pragma once

#include <string>
#include <vector>

// The unit of a calendar step.
enum class TimeUnit { kSecond, kMinute, kHour, kDay, kWeek, kMonth, kYear };

// A calendar step: `count` units, such as 15 minutes or 3 months.
struct TimeStep {
  TimeUnit unit = TimeUnit::kSecond;
  long long count = 1;
  bool operator==(const TimeStep&) const = default;
};

// One tick: its time and its label.
struct TimeTick {
  double at = 0.0;
  std::string label;
};

// The ticks of an axis: its two ends first (min, then max), labelled in the
// step's format, then the calendar ticks strictly between them in order.
struct TimeAxis {
  TimeStep step;
  std::vector<TimeTick> ticks;
};

// Times from year 1 to year 9999 are labelled as dates.
constexpr double kTimeFirst = -62135596800.0;  // 0001-01-01T00:00:00Z
constexpr double kTimeLast = 253402300799.0;   // 9999-12-31T23:59:59Z

// The ticks of [t0, t1] laid over `pixels` device units with labels of
// `charWidth` units a character: the finest calendar step whose labels
// keep two characters apart. Ticks between whose labels would cover an
// end's label are left out. False (and `axis` untouched) when the range
// is not finite, empty, or outside years 1 to 9999, or the room is none.
bool TimeAxisTicks(double t0, double t1, double pixels, int charWidth, TimeAxis& axis);

// The label of time t for ticks `step` apart: "2024" for years, "2024-03"
// for months, "2024-03-01" for days and weeks, "12:00" for hours and
// minutes, "12:00:30" for seconds. With `withDate`, times of a day step
// below a day get their date before them ("2024-03-01 12:00"); t is
// truncated to the step's precision. t must lie in [kTimeFirst, kTimeLast].
std::string TimeLabel(double t, TimeStep step, bool withDate);

// "2024-03-01 12:00:30", with tenths when t has them ("12:00:30.5"): the
// status bar's readout; empty outside years 1 to 9999 or not finite.
std::string TimeReadout(double t);
