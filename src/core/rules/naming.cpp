#include "core/rules/naming.h"

#include <cstdint>
#include <cstdio>

#include "core/cspace.h"
#include "core/ini/values.h"

namespace {

// A width from sys.ini can be anything; names never need more than this.
constexpr int kMaxWidth = 1000;

}  // namespace

std::string ProposePageName(const std::string& prefix, int lastId, int width) {
  const int next = static_cast<int>(static_cast<std::uint32_t>(lastId) + 1u);  // wraps like the int it was
  int w = width;
  if (w > kMaxWidth) w = kMaxWidth;
  if (w < -kMaxWidth) w = -kMaxWidth;
  // "%0*d": zeros on the left; a negative width means "-" and so spaces on
  // the right.
  char buf[kMaxWidth + 16];
  const int n = std::snprintf(buf, sizeof buf, "%0*d", w, next);
  return prefix + std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

NumberingUpdate TakeNumbering(const std::string& name) {
  NumberingUpdate u;
  const int asNumber = AtoI(name);
  if (asNumber > 0) {
    std::size_t b = 0, e = name.size();
    while (b < e && IsCSpace(name[b])) ++b;
    while (e > b && IsCSpace(name[e - 1])) --e;
    u.pageName = name.substr(b, e - b);
    u.setLastId = true;
    u.lastId = asNumber;
    u.writeLstId = true;
    u.lstId = name;
    u.prefix.clear();
    u.width = static_cast<int>(u.pageName.size());
    u.writeSysIni = false;
    return u;
  }
  std::size_t start = name.size();
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  const std::size_t k = name.size() - start;
  u.pageName = name;
  if (k > 0) {
    u.setLastId = true;
    u.lastId = AtoI(std::string_view(name).substr(start));
    u.writeLstId = true;
    u.lstId = name.substr(start);
  }
  u.prefix = name.substr(0, start);
  u.width = static_cast<int>(k);
  u.writeSysIni = !u.prefix.empty();
  return u;
}
