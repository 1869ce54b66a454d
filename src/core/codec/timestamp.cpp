#include "core/codec/timestamp.h"

#include <cstdio>
#include <ctime>

std::string FormatTimeStamp(const LocalTime& t) {
  char buf[96];
  const int n = std::snprintf(buf, sizeof buf, "[%d-%.2d-%.2d %.2d:%.2d:%.2d.%.3ld]", t.year, t.month, t.day,
                              t.hour, t.minute, t.second, t.millisecond);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

LocalTime LocalTimeAt(long long sec, long millisecond) {
  const time_t secs = static_cast<time_t>(sec);
  tm lt{};
  localtime_r(&secs, &lt);
  LocalTime t;
  t.year = lt.tm_year + 1900;
  t.month = lt.tm_mon + 1;
  t.day = lt.tm_mday;
  t.hour = lt.tm_hour;
  t.minute = lt.tm_min;
  t.second = lt.tm_sec;
  t.millisecond = millisecond;
  return t;
}

LocalTime CurrentLocalTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return LocalTimeAt(ts.tv_sec, ts.tv_nsec / 1000000);
}

std::string GetTimeStamp() { return FormatTimeStamp(CurrentLocalTime()); }
