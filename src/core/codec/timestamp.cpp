/*
 * Turns clock readings into bracketed local-time stamps. FormatTimeStamp does the full formatting
 * from a broken-down time. WriteTimeStamp keeps the text up to the dot after the seconds in static
 * variables, rebuilds it when the second differs from the stored one, and otherwise adds just the
 * millisecond digits.
 */
#include "core/codec/timestamp.h"

#include <cstdio>
#include <cstring>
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

std::size_t WriteTimeStamp(char* out) {
  static time_t s_sec = -1;
  static char s_prefix[kTimeStampMax];
  static std::size_t s_len = 0;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != s_sec) {
    const std::string whole = FormatTimeStamp(LocalTimeAt(ts.tv_sec, 0));  // "...:SS.000]"
    // Drops the four characters "000]": "[2016-03-07 09:05:02.000]" has 25, so 21 are kept. The
    // bound leaves room in out for three digits and the bracket.
    s_len = whole.size() >= 4 && whole.size() - 4 <= kTimeStampMax - 4 ? whole.size() - 4 : 0;
    std::memcpy(s_prefix, whole.data(), s_len);
    s_sec = ts.tv_sec;
  }
  const long ms = ts.tv_nsec / 1000000;
  std::memcpy(out, s_prefix, s_len);
  // 71 ms gives '0', '7', '1'.
  out[s_len] = static_cast<char>('0' + ms / 100);
  out[s_len + 1] = static_cast<char>('0' + ms / 10 % 10);
  out[s_len + 2] = static_cast<char>('0' + ms % 10);
  out[s_len + 3] = ']';
  return s_len + 4;
}

std::string GetTimeStamp() {
  char buf[kTimeStampMax];
  return std::string(buf, WriteTimeStamp(buf));
}
