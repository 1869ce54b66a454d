#include "core/rate/rate.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

TEST(Rate, FormatTable) {
  const struct {
    double bps;
    const char* text;
  } cases[] = {
      {0, "0 B/s"},
      {0.4, "0 B/s"},
      {0.5, "1 B/s"},
      {1, "1 B/s"},
      {999.4, "999 B/s"},
      {1023, "1023 B/s"},
      {1023.49, "1023 B/s"},
      {1023.5, "1.0 KB/s"},  // rounds to 1024 B: already a kilobyte
      {1024, "1.0 KB/s"},
      {1536, "1.5 KB/s"},
      {1075, "1.0 KB/s"},    // 1.0498 KB
      {1076, "1.1 KB/s"},    // 1.0508 KB
      {10000, "9.8 KB/s"},
      {102400, "100.0 KB/s"},
      {1048575, "1.0 MB/s"},  // 1023.999 KB rounds to 1024.0: shown in MB
      {1048524, "1023.9 KB/s"},
      {1048576, "1.0 MB/s"},
      {1572864, "1.5 MB/s"},
      {150.0 * 1048576, "150.0 MB/s"},
      {5000.0 * 1048576, "5000.0 MB/s"},
      {-1, "0 B/s"},
      {-1e300, "0 B/s"},
      {std::numeric_limits<double>::quiet_NaN(), "0 B/s"},
      {std::numeric_limits<double>::infinity(), "0 B/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatRate(c.bps), c.text) << c.bps;
  // Absurdly large rates still give a text, not an overflow.
  EXPECT_EQ(FormatRate(1e300).substr(FormatRate(1e300).size() - 4), "MB/s");
}

TEST(Rate, FormatIgnoresTheLocale) {
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = before ? before : "C";
  // Decimal comma where such a locale is installed; the text stays the same.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    EXPECT_EQ(FormatRate(1536), "1.5 KB/s");
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(FormatRate(1536), "1.5 KB/s");
}

TEST(Rate, BetweenTwoReadings) {
  const struct {
    std::uint64_t before, after;
    std::int64_t ms;
    double rate;
  } cases[] = {
      {0, 0, 1000, 0},
      {0, 10000, 1000, 10000},
      {500, 1500, 500, 2000},    // a short interval scales up
      {500, 1500, 2000, 500},    // a late timer scales down
      {1000, 400, 1000, 0},      // reset in between: 0, never negative
      {1000, 0, 1000, 0},
      {0, 10, 0, 0},             // no time passed
      {0, 10, -5, 0},
      {0, 18446744073709551615ull, 1000, 18446744073709551615.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(RateBetween(c.before, c.after, c.ms), c.rate) << c.before << " " << c.after;
}

TEST(Rate, HistoryKeepsTheLastSixtySamplesOldestFirst) {
  RateHistory h;
  EXPECT_EQ(h.Size(), 0u);
  EXPECT_EQ(h.Max(), 0.0);
  for (int i = 1; i <= 3; ++i) h.Push(i);
  ASSERT_EQ(h.Size(), 3u);
  EXPECT_EQ(h.At(0), 1.0);
  EXPECT_EQ(h.At(2), 3.0);
  EXPECT_EQ(h.Max(), 3.0);

  for (int i = 4; i <= 60; ++i) h.Push(i);
  ASSERT_EQ(h.Size(), RateHistory::kCapacity);
  EXPECT_EQ(RateHistory::kCapacity, 60u);
  EXPECT_EQ(h.At(0), 1.0);
  EXPECT_EQ(h.At(59), 60.0);

  // Full: each push drops the oldest.
  h.Push(61);
  EXPECT_EQ(h.Size(), 60u);
  EXPECT_EQ(h.At(0), 2.0);
  EXPECT_EQ(h.At(59), 61.0);
  for (int i = 62; i <= 200; ++i) h.Push(i == 150 ? 1e6 : 0);
  EXPECT_EQ(h.Size(), 60u);
  for (std::size_t i = 0; i < 60; ++i) EXPECT_EQ(h.At(i), 141 + i == 150 ? 1e6 : 0.0) << i;
  EXPECT_EQ(h.Max(), 1e6);
  // The peak leaves with its sample.
  for (int i = 0; i < 51; ++i) h.Push(0.5);
  EXPECT_EQ(h.Max(), 0.5);
}

}  // namespace
