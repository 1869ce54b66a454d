#pragma once
// What the kernel says of this process: memory figures and open descriptors.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// A "Key:" line of /proc/self/status in kB (VmRSS:, VmHWM:), -1 when absent.
inline long StatusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::size_t klen = std::strlen(key);
  while (std::getline(f, line))
    if (line.compare(0, klen, key) == 0) return std::atol(line.c_str() + klen + 1);
  return -1;
}

inline int OpenDescriptors() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

}  // namespace bench
