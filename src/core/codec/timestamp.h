#pragma once
// The "[%d-%.2d-%.2d %.2d:%.2d:%.2d.%.3ld]" stamp of every displayed block.

#include <cstddef>
#include <string>

struct LocalTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;
  int hour = 0;    // 0..23
  int minute = 0;
  int second = 0;
  long millisecond = 0;  // 0..999
};

// Formats a given local time: [2016-03-07 09:05:02.071].
std::string FormatTimeStamp(const LocalTime& t);
// The local time of `sec` seconds since the epoch, with `millisecond`.
LocalTime LocalTimeAt(long long sec, long millisecond);
// The current local time with milliseconds.
LocalTime CurrentLocalTime();
// The stamp of the current local time written to `out` (at least
// kTimeStampMax bytes, no terminating zero); gives its length. The part up
// to the seconds is formatted once per second, so a stamp per received
// block stays cheap.
constexpr std::size_t kTimeStampMax = 64;
std::size_t WriteTimeStamp(char* out);
// The stamp of the current local time as a string.
std::string GetTimeStamp();
