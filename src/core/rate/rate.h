#pragma once
// Transfer rates of the connection overview, derived from byte counters read
// about once a second. Standard library only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Bytes per second between two readings of a counter taken elapsedMs apart.
// A counter that went back (it was reset in between) gives 0, never a
// negative rate; so does an interval that is not positive.
double RateBetween(std::uint64_t before, std::uint64_t after, std::int64_t elapsedMs);

// The rate as the overview shows it: whole bytes below 1 KB/s ("512 B/s"),
// then one decimal in KB/s ("1.5 KB/s") and in MB/s ("12.3 MB/s"), with
// 1 KB = 1024 B and 1 MB = 1024 KB. The unit is chosen after rounding, so
// nothing shows as "1024 B/s" or "1024.0 KB/s". Zero, negative and
// non-finite rates show as "0 B/s". Independent of the C locale.
std::string FormatRate(double bytesPerSecond);

// The last kCapacity samples of a rate, oldest first. Pushing into a full
// history drops the oldest sample.
class RateHistory {
 public:
  static constexpr std::size_t kCapacity = 60;

  void Push(double sample);
  std::size_t Size() const { return m_size; }
  double At(std::size_t i) const;  // 0 = oldest; i < Size()
  double Max() const;              // 0 when empty

 private:
  std::array<double, kCapacity> m_ring{};
  std::size_t m_first = 0;  // index of the oldest sample in m_ring
  std::size_t m_size = 0;
};
