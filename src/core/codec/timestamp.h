#pragma once
// The "[%d-%.2d-%.2d %.2d:%.2d:%.2d.%.3ld]" stamp of every displayed block.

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
// FormatTimeStamp(CurrentLocalTime()).
std::string GetTimeStamp();
