/*
 * Turns two counter readings into a rate and a rate into a short label, and keeps recent samples
 * in a fixed ring that Push overwrites in place once it is full.
 */
#include "core/rate/rate.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kKB = 1024.0;
constexpr double kMB = 1024.0 * 1024.0;
// Far above any real rate; keeps the rounding below within long long.
constexpr double kLargest = 1e15;

// Tenths as "%lld.%lld" without printf, whose decimal point follows the
// C locale.
std::string Tenths(long long tenths, const char* unit) {
  return std::to_string(tenths / 10) + '.' + std::to_string(tenths % 10) + ' ' + unit;
}

}  // namespace

double RateBetween(std::uint64_t before, std::uint64_t after, std::int64_t elapsedMs) {
  // Tested before the unsigned subtraction, which would wrap to a huge number. 1536 bytes in 500
  // ms give 3072.0.
  if (after < before || elapsedMs <= 0) return 0.0;
  return static_cast<double>(after - before) * 1000.0 / static_cast<double>(elapsedMs);
}

std::string FormatRate(double bytesPerSecond) {
  // The negated comparison also catches NaN.
  if (!(bytesPerSecond > 0.0) || !std::isfinite(bytesPerSecond)) return "0 B/s";
  const double bps = std::min(bytesPerSecond, kLargest);
  const long long bytes = std::llround(bps);
  if (bytes < 1024) return std::to_string(bytes) + " B/s";
  const long long kbTenths = std::llround(bps * 10.0 / kKB);
  // 10240 tenths are 1024.0 KB/s: 1048550 B/s rounds to that and so shows as "1.0 MB/s".
  if (kbTenths < 10240) return Tenths(kbTenths, "KB/s");
  return Tenths(std::llround(bps * 10.0 / kMB), "MB/s");
}

void RateHistory::Push(double sample) {
  if (m_size < kCapacity) {
    m_ring[(m_first + m_size) % kCapacity] = sample;
    ++m_size;
  } else {
    // In a full ring the oldest slot takes the newest sample, and the next slot becomes the
    // oldest.
    m_ring[m_first] = sample;
    m_first = (m_first + 1) % kCapacity;
  }
}

double RateHistory::At(std::size_t i) const { return m_ring[(m_first + i) % kCapacity]; }

double RateHistory::Max() const {
  double top = 0.0;
  for (std::size_t i = 0; i < m_size; ++i) top = std::max(top, At(i));
  return top;
}
