/*
 * Checks the bracketed time stamp text, exactly for fixed times and by shape and range for the
 * current time, whose value can't be known beforehand.
 */
#include "core/codec/timestamp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// '9' in the pattern stands for any digit.
bool MatchesPattern(const std::string& s, const std::string& pattern) {
  if (s.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The conditional yields the mismatch: a non-digit where the pattern has '9', or a different
    // character elsewhere. Equal sizes, checked above, keep the index inside both strings.
    if (pattern[i] == '9' ? !(s[i] >= '0' && s[i] <= '9') : s[i] != pattern[i]) return false;
  }
  return true;
}

TEST(TimeStamp, FormatsZeroPaddedWithMilliseconds) {
  LocalTime t;
  t.year = 2016; t.month = 3; t.day = 7; t.hour = 9; t.minute = 5; t.second = 2; t.millisecond = 71;
  EXPECT_EQ(FormatTimeStamp(t), "[2016-03-07 09:05:02.071]");
  t.month = 12; t.day = 31; t.hour = 23; t.minute = 59; t.second = 59; t.millisecond = 999;
  EXPECT_EQ(FormatTimeStamp(t), "[2016-12-31 23:59:59.999]");
  t.millisecond = 0;
  EXPECT_EQ(FormatTimeStamp(t), "[2016-12-31 23:59:59.000]");
}

TEST(TimeStamp, CurrentStampHasTheFormat) {
  const std::string s = GetTimeStamp();
  EXPECT_TRUE(MatchesPattern(s, "[9999-99-99 99:99:99.999]")) << s;
  const LocalTime t = CurrentLocalTime();
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_GE(t.millisecond, 0);
  EXPECT_LE(t.millisecond, 999);
  EXPECT_GE(t.year, 2020);
}

}  // namespace
